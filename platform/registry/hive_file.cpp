/*
 * Turns a tree of keys into text and back, and moves that text to and from disk. ReadHive opens
 * the file, ReadWhole checks and loads it, and Parser builds the tree; WriteHive formats the tree
 * before it touches the disk. EditHive joins the two under a lock and compares the formatted text
 * from before and after the edit to decide whether to write. The tree does not hold comment lines,
 * so a rewrite drops them from the file.
 */
#include "registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "registry/error.h"
#include "registry/file_path.h"
#include "registry/file_trust.h"

namespace registry {
namespace {

// ---- the text form ----

class Parser {
 public:
  Parser(std::string_view text, const std::string& fileName) : m_text(text), m_fileName(fileName) {}

  Key Parse() {
    Key root;
    Key* current = &root;
    // Holds the paths that had a line of their own. Asking the tree would not do: [A\B] also
    // creates A, and a later [A] is still allowed.
    std::set<std::string, NameLess> keysSeen;
    if (!NextLine() || m_line != kSignature) {
      m_lineNumber = 1;
      Fail("the first line is not \"" + std::string(kSignature) + "\"");
    }
    while (NextLine()) {
      if (m_line.empty() || m_line.front() == ';') continue;
      try {
        if (m_line.front() == '[') {
          // Fewer than three characters leave no room for a path, and an empty path would select
          // the root.
          if (m_line.size() < 3 || m_line.back() != ']') Fail("a key line is [path]");
          const std::string_view path = m_line.substr(1, m_line.size() - 2);
          if (!keysSeen.emplace(path).second) Fail("the key appears twice");
          current = &root.Create(path);
        } else {
          ReadValue(*current);
        }
      } catch (const Error& e) {
        // Key refuses names and values with invalidParameter and no line number; Fail adds the
        // file and line and makes it corrupt. Errors from Fail itself pass on unchanged, or they
        // would be prefixed twice.
        if (e.status() != Status::invalidParameter) throw;
        Fail(e.what());
      }
    }
    return root;
  }

 private:
  bool NextLine() {
    if (m_position >= m_text.size()) return false;
    // A last line without a newline ends with the text: min turns npos into that end.
    const size_t end = std::min(m_text.find('\n', m_position), m_text.size());
    m_line = m_text.substr(m_position, end - m_position);
    m_position = end + 1;
    ++m_lineNumber;
    for (const char c : m_line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fail("a control character (a carriage return?)");
    return true;
  }

  // @="data" or "name"="data"
  void ReadValue(Key& key) {
    std::string_view rest = m_line;
    std::string name;
    if (rest.front() == '@')
      rest.remove_prefix(1);
    else if (rest.front() == '"')
      name = Quoted(&rest);
    else
      Fail("expected [key], @=\"value\", \"name\"=\"value\" or ; comment");
    if (rest.empty() || rest.front() != '=') Fail("expected = after the value's name");
    rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '"') Fail("a value is in double quotes");
    const std::string data = Quoted(&rest);
    if (!rest.empty()) Fail("text after the value's closing quote");
    // Both @ and "" name the default value, so having both in one key is a repeat too.
    if (key.GetValue(name)) Fail("the value appears twice in its key");
    key.SetValue(name, data);
  }

  // Reads "...", which starts *rest, and leaves *rest after the closing quote.
  std::string Quoted(std::string_view* rest) {
    std::string text;
    for (size_t i = 1; i < rest->size(); ++i) {
      const char c = (*rest)[i];
      if (c == '"') {
        rest->remove_prefix(i + 1);
        return text;
      }
      if (c == '\\') {
        // The test for the end comes first, so a backslash as the last character fails without a
        // read past the line.
        if (++i == rest->size() || ((*rest)[i] != '\\' && (*rest)[i] != '"')) Fail("only \\\\ and \\\" are escapes");
        text += (*rest)[i];
      } else {
        text += c;
      }
    }
    Fail("a quote is not closed");
  }

  [[noreturn]] void Fail(const std::string& reason) const {
    throw Error(Status::corrupt,
                m_fileName + ":" + std::to_string(m_lineNumber) + ": not a registry file: " + reason);
  }

  std::string_view m_text;
  // Refers to the caller's string, as m_text does to the text, so both must outlive the parser;
  // the keys hold copies.
  const std::string& m_fileName;
  size_t m_position = 0;
  size_t m_lineNumber = 0;
  std::string_view m_line;
};

void AppendQuoted(std::string* out, std::string_view text) {
  *out += '"';
  for (const char c : text) {
    if (c == '\\' || c == '"') *out += '\\';
    *out += c;
  }
  *out += '"';
}

// Values come before subkeys because a value line belongs to the nearest key line above it. Each
// key below the root gets its line, even without values, so empty keys survive a round trip. The
// maps' sorted order gives equal trees with equal spelling the same text.
void AppendKey(std::string* out, const std::string& path, const Key& key) {
  if (!path.empty()) *out += "\n[" + path + "]\n";
  for (const auto& [name, data] : key.values()) {
    if (name.empty())
      *out += '@';
    else
      AppendQuoted(out, name);
    *out += '=';
    AppendQuoted(out, data);
    *out += '\n';
  }
  for (const auto& [name, subkey] : key.subkeys()) AppendKey(out, path.empty() ? name : path + "\\" + name, *subkey);
}

// ---- the file ----

[[noreturn]] void FailWithErrno(const std::string& action, const std::string& file, int error) {
  const Status status = error == EACCES || error == EPERM || error == EROFS ? Status::accessDenied : Status::ioFailed;
  throw Error(status, "cannot " + action + " " + file + ": " + std::strerror(error));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now, so that a failure to close is seen.
  int Close() { return ::close(std::exchange(m_fd, -1)); }

 private:
  int m_fd;
};

std::string ReadWhole(int fd, const std::string& file) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) FailWithErrno("read", file, errno);
  if (!S_ISREG(status.st_mode)) throw Error(Status::corrupt, file + " is not a regular file");
  if (!OnlyTrustedMayChange(status))
    throw Error(Status::accessDenied,
                file + " may be changed by other users than its owner, so it is not trusted");
  // Checked before a buffer of that size is allocated.
  if (status.st_size > static_cast<off_t>(kMaxFileBytes))
    throw Error(Status::corrupt, file + " is larger than a registry file can be (16 MiB)");
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailWithErrno("read", file, errno);
    if (got == 0) break;  // shortened while being read: what is there is parsed
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return text;
}

void WriteWhole(int fd, std::string_view text, const std::string& file) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) FailWithErrno("write", file, errno);
    text.remove_prefix(static_cast<size_t>(put));
  }
}

void CreateFolderOf(const std::string& file) {
  if (const int error = CreateFolders(ParentFolder(file))) FailWithErrno("create the folder of", file, error);
}

}  // namespace

Key ParseHive(std::string_view text, const std::string& fileName) { return Parser(text, fileName).Parse(); }

std::string FormatHive(const Key& root) {
  std::string out(kSignature);
  out += '\n';
  AppendKey(&out, {}, root);
  return out;
}

Key ReadHive(const std::string& file) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer, and ReadWhole would not get
  // to refuse it as no regular file.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Key();
    FailWithErrno("open", file, errno);
  }
  return ParseHive(ReadWhole(fd.get(), file), file);
}

void WriteHive(const std::string& file, const Key& root) {
  const std::string text = FormatHive(root);
  if (text.size() > kMaxFileBytes)
    throw Error(Status::invalidParameter, file + " would grow larger than a registry file can be (16 MiB)");
  CreateFolderOf(file);
  // In the same folder, since rename cannot cross file systems.
  std::string temporary = file + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) FailWithErrno("create a file beside", file, errno);
  try {
    WriteWhole(fd.get(), text, temporary);
    // mkostemp makes a file that only its owner can read, hence the mode. The sync comes before
    // the rename, so that the hive's name does not come to stand for data that is still unwritten.
    if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0 || fd.Close() != 0)
      FailWithErrno("write", temporary, errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) FailWithErrno("replace", file, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename itself reaches the disk with the folder.
  FileDescriptor folder(::open(ParentFolder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

void EditHive(const std::string& file, const std::function<void(Key& root)>& edit) {
  CreateFolderOf(file);
  // A separate file carries the lock: WriteHive's rename puts a new file in the hive's place, and
  // a lock on the old one would not hold back a process that opens the new one.
  const std::string lockFile = file + ".lock";
  // Not through a link: one put there would make the lock create or open a file elsewhere.
  FileDescriptor lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (lock.get() < 0) FailWithErrno("open", lockFile, errno);
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) FailWithErrno("lock", lockFile, errno);
  // Read only once the lock is held, or another process's edit could be overwritten. The lock
  // lasts until its descriptor closes, on return or on an exception; when edit throws, nothing is
  // written.
  Key root = ReadHive(file);
  const std::string before = FormatHive(root);
  edit(root);
  if (FormatHive(root) != before) WriteHive(file, root);
}

}  // namespace registry
