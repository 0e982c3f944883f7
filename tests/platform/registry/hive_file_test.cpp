/*
 * Checks the registry's hive file: its text format, and how it is read, written and edited on
 * disk. The text tests go through FormatHive and ParseHive in memory. The file tests use a
 * temporary registry and pay most attention to failures: a refused read, write or edit must throw
 * and leave the file as it was. EditHive is also run from several threads, to show that no edit
 * overwrites another.
 */
#include "registry/hive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "registry/error.h"
#include "support/temporary_registry.h"

namespace {

using registry::Key;

// The first line a hive must have. It is also the whole text of an empty hive, and it makes the
// next line number 2 in the cases below.
const std::string kHeader = std::string(registry::kSignature) + "\n";

// Binary mode keeps the bytes as they are, so the comparison with FormatHive is exact.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(HiveText, RoundTripKeepsEveryCharacterTheFormatQuotes) {
  Key root;
  Key& key = root.Create("Software\\Classes\\Odd [name] ; = \"quoted\"");
  key.SetValue("", "C:\\path with \\\\ and \"quotes\" and ; = [x]");
  key.SetValue("Name \\ \"", "");
  key.SetValue("UTF-8", "Mesure \xC3\xA0 distance");
  root.Create("Empty\\Key");
  root.SetValue("RootValue", "at the root");

  const std::string text = registry::FormatHive(root);
  const Key read = registry::ParseHive(text, "hive");
  // Formatting the parsed tree must give the same text again, which covers keys and values not
  // looked up one by one below.
  EXPECT_EQ(registry::FormatHive(read), text);
  // Looked up in other letter case than it was created in: names of keys and values match without
  // regard to case.
  const Key* found = read.Find("SOFTWARE\\classes\\odd [NAME] ; = \"QUOTED\"");
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->GetValue(""), nullptr);
  EXPECT_EQ(*found->GetValue(""), "C:\\path with \\\\ and \"quotes\" and ; = [x]");
  ASSERT_NE(found->GetValue("name \\ \""), nullptr);
  EXPECT_EQ(*found->GetValue("Name \\ \""), "");
  EXPECT_EQ(*found->GetValue("utf-8"), "Mesure \xC3\xA0 distance");
  EXPECT_NE(read.Find("Empty\\Key"), nullptr);
  EXPECT_EQ(*read.GetValue("RootValue"), "at the root");
}

TEST(HiveText, CommentsAndEmptyLinesAreIgnoredAndParentKeysImplied) {
  // Names just the deepest key; A and A\B must come into being on the way.
  const Key root = registry::ParseHive(kHeader + "; a comment\n\n[A\\B\\C]\n\"v\"=\"1\"\n", "hive");
  ASSERT_NE(root.Find("A\\B"), nullptr);
  EXPECT_EQ(*root.Find("a\\b\\c")->GetValue("V"), "1");
}

struct Malformed {
  const char* name;
  std::string text;
  int line;
  const char* reason;
};

TEST(HiveText, MalformedTextIsRefusedNamingTheFileAndLine) {
  // Starts with one name and adds kMaxKeyDepth more, so the path is exactly one key too deep.
  const std::string deep = [] {
    std::string path = "k";
    for (int i = 0; i < registry::kMaxKeyDepth; ++i) path += "\\k";
    return path;
  }();
  const Malformed cases[] = {
      {"empty file", "", 1, "first line"},
      {"other signature", "Quvelle registry 2\n", 1, "first line"},
      {"carriage return", kHeader + "[A]\r\n", 2, "control character"},
      {"empty key", kHeader + "[]\n", 2, "[path]"},
      {"unclosed key", kHeader + "[A\n", 2, "[path]"},
      {"empty name in path", kHeader + "[A\\\\B]\n", 2, "empty key name"},
      {"path ends in backslash", kHeader + "[A\\]\n", 2, "backslash"},
      {"key twice", kHeader + "[A\\B]\n[a\\b]\n", 3, "twice"},
      {"value twice", kHeader + "[A]\n@=\"1\"\n\"x\"=\"2\"\n\"X\"=\"3\"\n", 5, "twice"},
      {"no equals", kHeader + "\"x\" \"1\"\n", 2, "expected ="},
      {"unquoted data", kHeader + "\"x\"=1\n", 2, "double quotes"},
      {"unclosed quote", kHeader + "@=\"1\n", 2, "not closed"},
      {"unknown escape", kHeader + "@=\"\\n\"\n", 2, "escapes"},
      {"escape at the end", kHeader + "@=\"\\", 2, "escapes"},
      {"text after the value", kHeader + "@=\"1\" x\n", 2, "after"},
      {"stray text", kHeader + "\n\nKey=Value\n", 4, "expected [key]"},
      {"long key name", kHeader + "[" + std::string(256, 'n') + "]\n", 2, "255"},
      {"keys nest too deep", kHeader + "[" + deep + "]\n", 2, "512"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      registry::ParseHive(c.text, "/some/registry");
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const registry::Error& e) {
      EXPECT_EQ(e.status(), registry::Status::corrupt);
      const std::string message = e.what();
      // Searching backwards from position 0 can match only at the start, so the message must begin
      // with file and line.
      EXPECT_EQ(message.rfind("/some/registry:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST(HiveText, KeysUpToTheDepthLimitAreRead) {
  std::string path = "k";
  // Starts at 1 where the refused path above starts at 0, which makes exactly kMaxKeyDepth names,
  // the deepest path allowed.
  for (int i = 1; i < registry::kMaxKeyDepth; ++i) path += "\\k";
  const Key root = registry::ParseHive(kHeader + "[" + path + "]\n", "hive");
  EXPECT_NE(root.Find(path), nullptr);
}

class HiveFile : public testing::Test {
 protected:
  TemporaryRegistry m_registry;
  // Initialised from m_registry, so it must stay declared after it.
  std::filesystem::path m_file = m_registry.folder() / "hive/registry";
};

TEST_F(HiveFile, AnAbsentFileIsAnEmptyHiveAndAnEditThatChangesNothingWritesNothing) {
  EXPECT_EQ(registry::FormatHive(registry::ReadHive(m_file)), kHeader);
  // The file is absent and the callback changes nothing, so the edit must not create it.
  registry::EditHive(m_file, [](Key&) {});
  EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(HiveFile, WriteReplacesTheFileWholeAndLeavesNothingBesideIt) {
  Key root;
  root.Create("A").SetValue("", "first");
  registry::WriteHive(m_file, root);
  root.Create("A").SetValue("", "second");
  registry::WriteHive(m_file, root);

  EXPECT_EQ(ReadFile(m_file), registry::FormatHive(root));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_file.parent_path()))
    names.push_back(entry.path().filename().string());
  // A temporary or lock file left in the folder would appear as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"registry"});
  struct stat status {};
  ASSERT_EQ(::stat(m_file.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission bits. They must be 0644, since a file
  // that its group may write is refused when read.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(HiveFile, AFailedWriteLeavesTheFileAsItWas) {
  WriteFile(m_registry.folder() / "file", "not a folder");
  // Its parent is a regular file, so the folder for the hive cannot be made and the write has to
  // fail.
  const std::filesystem::path file = m_registry.folder() / "file/registry";
  EXPECT_THROW(registry::WriteHive(file, Key()), registry::Error);
  EXPECT_FALSE(std::filesystem::exists(file));

  Key root;
  registry::WriteHive(m_file, root);
  // The data alone is as long as the largest file allowed, so with the header and the name the
  // text is over the limit.
  root.SetValue("Big", std::string(registry::kMaxFileBytes, 'x'));
  EXPECT_THROW(registry::WriteHive(m_file, root), registry::Error);
  EXPECT_EQ(ReadFile(m_file), kHeader);
}

TEST_F(HiveFile, AFileOthersMayChangeOrThatIsNoFileIsRefused) {
  // The content is valid, so the mode 0664 set next is the sole reason for the refusal.
  WriteFile(m_file, kHeader);
  ::chmod(m_file.c_str(), 0664);
  try {
    registry::ReadHive(m_file);
    ADD_FAILURE() << "accepted";
  } catch (const registry::Error& e) {
    EXPECT_EQ(e.status(), registry::Status::accessDenied);
    EXPECT_NE(std::string(e.what()).find(m_file.string()), std::string::npos);
  }
  EXPECT_THROW(registry::ReadHive(m_registry.folder()), registry::Error);
}

TEST_F(HiveFile, AMalformedFileIsNeverOverwrittenByAnEdit) {
  // The mode is then set to 0644 whatever the umask left, so that the edit fails on the content
  // and not on the permissions.
  WriteFile(m_file, kHeader + "garbage\n");
  ::chmod(m_file.c_str(), 0644);
  EXPECT_THROW(registry::EditHive(m_file, [](Key& root) { root.Create("A"); }), registry::Error);
  EXPECT_EQ(ReadFile(m_file), kHeader + "garbage\n");
}

// A link in place of the lock file would make the edit create or open the file it leads to.
TEST_F(HiveFile, AnEditDoesNotLockThroughALink) {
  const std::filesystem::path elsewhere = m_registry.folder() / "elsewhere";
  std::filesystem::create_directories(m_file.parent_path());
  // The link leads to a file that does not exist, so opening the lock through it with creation
  // allowed would make that file appear.
  std::filesystem::create_symlink(elsewhere, m_file.string() + ".lock");
  try {
    registry::EditHive(m_file, [](Key& root) { root.Create("A"); });
    ADD_FAILURE() << "edited through the link";
  } catch (const registry::Error& e) {
    EXPECT_NE(std::string(e.what()).find(m_file.string() + ".lock"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_FALSE(std::filesystem::exists(m_file));
}

// Four writers make 25 edits each, and an edit reads the file, changes the tree and writes it
// back. If two of these overlapped, the later write would drop the other's value and a key would
// end up with fewer than 25.
TEST_F(HiveFile, EditsOfSeveralWritersAllArrive) {
  constexpr int kWriters = 4;
  constexpr int kEdits = 25;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer)
    writers.emplace_back([this, writer] {
      for (int edit = 0; edit < kEdits; ++edit)
        registry::EditHive(m_file, [&](Key& root) {
          // Create gives back the key when it exists already, so the values of a writer's earlier
          // edits stay in it.
          root.Create("W" + std::to_string(writer)).SetValue(std::to_string(edit), "x");
        });
    });
  for (std::thread& writer : writers) writer.join();
  const Key root = registry::ReadHive(m_file);
  for (int writer = 0; writer < kWriters; ++writer) {
    const Key* key = root.Find("W" + std::to_string(writer));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values().size(), static_cast<size_t>(kEdits));
  }
}

}  // namespace
