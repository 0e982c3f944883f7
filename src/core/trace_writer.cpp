/*
 * Builds the XML trace text in m_buffer and moves it to disk one whole document at a time. Start
 * opens a file through OpenNewFile and CreateTraceFile; the element methods then append text, and
 * EndTopLevelRecord marks the finished part with Commit. WriteOut puts just that part and its
 * closing tail at m_fileEnd, whether a full buffer, the periodic check or the close asks for it.
 * The element methods share the stack of open elements and the start-tag flag, and a negative m_fd
 * turns them into no-ops, which is how tracing stops after a failed write.
 */
#include "core/trace_writer.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <tuple>

#include "comrt/error_info.h"
#include "core/trace_file_names.h"

namespace {

constexpr std::string_view kRoot = "TraceRecords";
// These 17 bytes must equal what EndElement writes for the root: the close writes that text over
// this tail without truncating the file, so a longer tail would leave stray bytes at the end.
constexpr std::string_view kRootEndTag = "</TraceRecords>\r\n";
constexpr std::string_view kEmptyTagEnd = "/>\r\n";
constexpr size_t kWriteOutSize = 64 * 1024;  // buffered text that is written without waiting for a flush
constexpr LONG kRecordEvent = 1;  // the kind of event a listener receives for a record

// The system's error number in an HRESULT's code, as the platform carries its own error numbers.
HRESULT HResultFromSystemError(int error) { return MakeHResult(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF)); }

// Writes the pieces whole at offset, also when the system takes them in parts.
bool WriteAllAt(int fd, iovec* pieces, int count, off_t offset) {
  // Advances the caller's iovec entries in place, so they cannot be reused afterwards. With pieces
  // of 100 and 17 bytes and 105 written, the first is skipped, left drops to 5, and the second
  // goes on at its byte 5 with 12 to go.
  while (count > 0) {
    const ssize_t written = ::pwritev(fd, pieces, count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset += written;
    auto left = static_cast<size_t>(written);
    for (; count > 0 && left >= pieces->iov_len; ++pieces, --count) left -= pieces->iov_len;
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

CTraceWriter::CTraceWriter() : m_dwProcessId(static_cast<DWORD>(::getpid())) {}

CTraceWriter::~CTraceWriter() {
  m_listeners.Release();
  CloseFile();
}

HRESULT CTraceWriter::Start(const std::string& identifier, const std::string& companyName) {
  m_strIdentifier = identifier;
  m_strCompanyName = companyName;
  CloseFile();
  HRESULT hr = m_listeners.Load();
  if (SUCCEEDED(hr) && m_settings.trace) hr = OpenNewFile();
  return hr;
}

void CTraceWriter::StartElement(std::string_view name) {
  if (m_fd < 0) return;
  StartChildLine();
  // Taken after the indentation, so that the listeners' text begins at the record's '<' and not at
  // its tab.
  if (m_elements.size() == 1) m_recordStart = m_buffer.Size();
  m_buffer.Append('<');
  m_buffer.Append(name);
  // The stack keeps a view of the name: the caller's characters must live until EndElement has
  // written the end tag.
  m_elements.push_back({name, false});
  m_bStartTagOpen = true;
}

void CTraceWriter::WriteAttribute(std::string_view name, std::string_view value) {
  if (!m_bStartTagOpen) return;
  m_buffer.Append(' ');
  m_buffer.Append(name);
  m_buffer.Append("=\"");
  m_buffer.AppendEscaped(value);
  m_buffer.Append('"');
}

void CTraceWriter::EndElement() {
  if (m_fd < 0 || m_elements.empty()) return;
  const TraceElement element = m_elements.back();
  m_elements.pop_back();
  if (!element.hasChildren) {
    m_buffer.Append(kEmptyTagEnd);
  } else {
    AppendIndentation(m_elements.size());
    m_buffer.Append("</");
    m_buffer.Append(element.name);
    m_buffer.Append(">\r\n");
  }
  m_bStartTagOpen = false;
}

void CTraceWriter::EndTopLevelRecord() {
  if (m_fd < 0 || m_elements.size() != 1) return;
  Commit(kRootEndTag);
  // The listeners come before WriteOut, which removes the committed text that their view points
  // into.
  if (!m_listeners.Empty())
    m_listeners.FireOnTraceEvent(m_dwProcessId, m_strIdentifier, kRecordEvent,
                                 std::string_view(m_buffer).substr(m_recordStart));
  if (m_buffer.Size() >= kWriteOutSize) WriteOut();
}

HRESULT CTraceWriter::OpenNewFile() {
  if (m_eState == TraceStateRecording) return E_UNEXPECTED;
  CloseFile();
  const time_t now = ::time(nullptr);
  const HRESULT hr = CreateTraceFile(m_settings.traceName.empty() ? MakeDefaultTraceFileName(m_strIdentifier, now)
                                                                  : ResolveTraceFileName(m_settings.traceName));
  if (SUCCEEDED(hr)) {
    m_timeLastCheck = 0;  // the first record of a file is flushed
    m_eState = TraceStateRecording;
  }
  return hr;
}

HRESULT CTraceWriter::CreateTraceFile(const std::string& path) {
  std::string created;
  const int fd = CreateFileAtFreeName(path, &created);
  if (fd < 0) return FailToCreate(created, errno);
  m_fd = fd;
  m_strFilePath = created;
  m_fileEnd = 0;
  m_fileTail = {};
  m_buffer.Clear();
  m_buffer.Append("<?xml version=\"1.0\"?>\r\n");
  const std::string stylesheet = FindStylesheet();
  if (!stylesheet.empty()) {
    m_buffer.Append("<?xml-stylesheet type=\"text/xsl\" href=\"");
    m_buffer.AppendEscaped(FileUrl(stylesheet));
    m_buffer.Append("\"?>\r\n");
  }
  m_elements.clear();
  m_bStartTagOpen = false;
  StartElement(kRoot);
  // The root's start tag is still open, so a file without records ends in "<TraceRecords/>". The
  // first record's text begins with ">" and lands on the "/>", which makes the same tag an opening
  // one.
  Commit(kEmptyTagEnd);
  if (const int error = WriteOut()) {
    // Not even the header fits: no file rather than an empty one.
    ::unlink(created.c_str());
    return FailToCreate(created, error);
  }
  return S_OK;
}

HRESULT CTraceWriter::FailToCreate(const std::string& path, int error) {
  const HRESULT hr = HResultFromSystemError(error);
  SetErrorObject(hr, GUID_NULL, nullptr, "The trace file '" + path + "' cannot be created: " + std::strerror(error) + ".");
  return hr;
}

// TraceTransform, or trace.xslt, in the transform folder when it names no folder of its own; empty when no
// file is there.
std::string CTraceWriter::FindStylesheet() const {
  const std::string& name = m_settings.traceTransform;
  std::string path = name.empty() || IsBareFileName(name) ? ResolveTransformPath(name.empty() ? "trace.xslt" : name,
                                                                                  m_strCompanyName)
                                                          : name;
  if (path.front() != '/') path = GetCurrentDirectoryPath() + "/" + path;
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? path : std::string();
}

void CTraceWriter::Commit(std::string_view tail) {
  m_committed = m_buffer.Size();
  m_committedTail = tail;
}

int CTraceWriter::WriteOut() {
  if (m_fd < 0 || m_committed == 0) return 0;
  iovec pieces[2] = {{const_cast<char*>(std::string_view(m_buffer).data()), m_committed},
                     {const_cast<char*>(m_committedTail.data()), m_committedTail.size()}};
  if (!WriteAllAt(m_fd, pieces, 2, m_fileEnd)) {
    // Saved first, because the system calls in AbandonFile can overwrite errno.
    const int error = errno;
    AbandonFile();
    return error;
  }
  // The tail is not counted, so the next write starts on top of it.
  m_fileEnd += static_cast<off_t>(m_committed);
  m_fileTail = m_committedTail;
  m_buffer.Consume(m_committed);
  // Follows the text as it moves to the front: with 1000 bytes committed, a running record that
  // started at 1001 now starts at 1. A finished record's start falls below m_committed and becomes
  // 0.
  m_recordStart = m_recordStart >= m_committed ? m_recordStart - m_committed : 0;
  m_committed = 0;
  return 0;
}

void CTraceWriter::AbandonFile() {
  // The failed write may have put a part of its text over the tail. When putting it back fails too, nothing
  // more can be done for the file.
  iovec tail = {const_cast<char*>(m_fileTail.data()), m_fileTail.size()};
  WriteAllAt(m_fd, &tail, 1, m_fileEnd);
  // Cuts off what the failed write added beyond the restored tail.
  std::ignore = ::ftruncate(m_fd, m_fileEnd + static_cast<off_t>(m_fileTail.size()));
  ::close(m_fd);
  m_fd = -1;
  m_elements.clear();
  m_bStartTagOpen = false;
  m_buffer.Clear();
  m_committed = 0;
  m_eState = TraceStateClosed;
}

HRESULT CTraceWriter::CheckLimits() {
  const time_t now = ::time(nullptr);
  const LONG interval = m_settings.traceSaveInterval;
  HRESULT hr = S_OK;
  // An interval of 1 lets 60 seconds pass between flushes; zero or less flushes at every call.
  if (interval <= 0 || now - m_timeLastCheck >= static_cast<time_t>(interval) * 60) {
    if (m_fd >= 0 && WriteOut() == 0 && ::fdatasync(m_fd) != 0) hr = HResultFromSystemError(errno);
    m_timeLastCheck = now;
  }
  // The size, written or still buffered, at every record: the file outgrows the limit by one record at most.
  if (SUCCEEDED(hr) && m_fd >= 0 && m_fileEnd + static_cast<off_t>(m_buffer.Size()) > m_settings.traceSizeMax) {
    // The element methods test m_fd and not the state, so a caller has to look at GetState before
    // it starts another record. The other branch is for a file still open after Trace was switched
    // off.
    if (m_settings.trace && m_eState != TraceStateClosed) m_eState = TraceStateFull;
    else hr = E_UNEXPECTED;
  }
  return hr;
}

HRESULT CTraceWriter::CloseFile() {
  if (m_fd >= 0) {
    while (!m_elements.empty()) EndElement();
    Commit({});
    // On failure AbandonFile has already closed the descriptor, so it must not be closed again
    // here.
    if (WriteOut() == 0) {
      ::fdatasync(m_fd);
      ::close(m_fd);
      m_fd = -1;
    }
  }
  m_buffer.Clear();
  m_committed = 0;
  m_bCloseRequested = false;
  m_eState = TraceStateClosed;
  return S_OK;
}

void CTraceWriter::CloseFileIfRequested() {
  // One open element is the root alone; two or more mean that a record is still being written.
  if (m_bCloseRequested && m_elements.size() <= 1) CloseFile();
}
