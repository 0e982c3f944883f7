/*
 * Checks that FirstUntrustedStep names the file or folder on a library's path that other users
 * could change, and returns an empty string when there is none. Each case builds its own small
 * tree with chosen modes and compares the answer with the step the table names.
 */
#include "registry/file_trust.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

struct TrustCase {
  const char* name;
  const char* folder;     // made in a folder of the test's own; its first step gets firstFolderMode, the others 0755
  mode_t firstFolderMode;
  mode_t fileMode;        // of folder/lib.so
  bool ownedByAnother;    // the file belongs to another user (needs root to arrange)
  const char* untrusted;  // the step named, relative to the test's folder; "" for none
};

// Write permission for the group or others counts against a step. The sticky folder passes
// although all may write to it, because the sticky bit keeps users from renaming or deleting files
// of others there. The last case shows that the check goes beyond the file's own folder: b is
// 0755, but a above it is 0777.
const TrustCase kTrustCases[] = {
    {"FileOfTheUser", "a", 0755, 0644, false, ""},
    {"FileOthersMayWrite", "a", 0755, 0666, false, "a/lib.so"},
    {"FileTheGroupMayWrite", "a", 0755, 0664, false, "a/lib.so"},
    {"FileOfAnotherUser", "a", 0755, 0644, true, "a/lib.so"},
    {"FolderOthersMayWrite", "a", 0777, 0644, false, "a"},
    {"FolderTheGroupMayWrite", "a", 0775, 0644, false, "a"},
    {"StickyFolderOthersMayWrite", "a", 01777, 0644, false, ""},
    {"FolderFurtherUpOthersMayWrite", "a/b", 0777, 0644, false, "a"},
};

class FileTrust : public testing::TestWithParam<TrustCase> {
 protected:
  TempFolder temp;
};

TEST_P(FileTrust, FirstStepOthersMayChangeIsNamed) {
  const TrustCase& c = GetParam();
  // Without root chown would fail, so the case is skipped and not reported as an error.
  if (c.ownedByAnother && ::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  const std::filesystem::path folder = std::filesystem::path(temp.Path()) / c.folder;
  std::filesystem::create_directories(folder);
  // Modes are set by chmod after the folders exist, because the umask limits those given at
  // creation. The walk goes up to the test's folder: for "a/b" it gives b 0755 and a the mode of
  // the case.
  for (std::filesystem::path step = folder; step != temp.Path(); step = step.parent_path())
    ::chmod(step.c_str(), step.parent_path() == temp.Path() ? c.firstFolderMode : 0755);
  const std::string file = (folder / "lib.so").string();
  std::ofstream(file) << "library";
  ::chmod(file.c_str(), c.fileMode);
  if (c.ownedByAnother) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(registry::FirstUntrustedStep(file), *c.untrusted ? temp / c.untrusted : "");
}

INSTANTIATE_TEST_SUITE_P(Table, FileTrust, testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileTrustOfNoFile, AFolderOrAMissingFileIsNamed) {
  const TempFolder temp;
  // A path that is not an existing regular file is its own answer, so a caller never gets the
  // empty string for it.
  EXPECT_EQ(registry::FirstUntrustedStep(temp.Path()), temp.Path());
  EXPECT_EQ(registry::FirstUntrustedStep(temp / "missing.so"), temp / "missing.so");
}

}  // namespace
