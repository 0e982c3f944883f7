/*
 * Checks the path helpers of the registry: splitting, joining and normalising paths as text, and
 * creating folders on disk. The first test needs no files apart from asking for the working
 * folder; the second works in a temporary folder.
 */
#include "registry/file_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

struct PathCase {
  const char* path;
  // Cut from the text as it stands: "lib/./x/../libquvelle.so.1" gives "lib/./x/..", and "/a//b/"
  // gives "/a//b", as the trailing slash ends an empty last name. Dots and doubled slashes go only
  // in the absolute form.
  const char* parent;
  const char* absoluteNormal;  // for a relative path: below the working folder
};

TEST(FilePath, ParentAndAbsoluteNormalForm) {
  const PathCase cases[] = {
      {"/var/lib/quvelle/registry", "/var/lib/quvelle", "/var/lib/quvelle/registry"},
      {"/registry", "/", "/registry"},
      {"registry", "", "registry"},
      {"lib/./x/../libquvelle.so.1", "lib/./x/..", "lib/libquvelle.so.1"},
      {"/a//b/", "/a//b", "/a/b"},
      {"/../a", "/..", "/a"},
  };
  char here[4096];
  ASSERT_TRUE(::getcwd(here, sizeof here));
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(registry::ParentFolder(c.path), c.parent);
    const std::string expected = c.absoluteNormal[0] == '/' ? c.absoluteNormal
                                                            : std::string(here) + "/" + c.absoluteNormal;
    EXPECT_EQ(registry::AbsoluteNormalPath(c.path), expected);
  }
  // One slash joins the parts, whether or not the folder already ends in one.
  EXPECT_EQ(registry::JoinPath("/data/", "quvelle/registry"), "/data/quvelle/registry");
  EXPECT_EQ(registry::JoinPath("/data", "quvelle/registry"), "/data/quvelle/registry");
}

TEST(FilePath, CreateFoldersMakesTheMissingOnesAndRefusesAFileInTheWay) {
  const TempFolder temp;
  // The result is 0 or an errno value; folders that already exist count as success.
  EXPECT_EQ(registry::CreateFolders(temp / "a/b/c"), 0);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "a/b/c").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(registry::CreateFolders(temp / "a/b/c"), 0);  // already there
  std::ofstream(temp / "file") << "not a folder";
  EXPECT_EQ(registry::CreateFolders(temp / "file"), ENOTDIR);
  EXPECT_EQ(registry::CreateFolders(temp / "file/below"), ENOTDIR);
}

}  // namespace
