/*
 * Checks where the two registry hives are looked for and how the classes view merges them. The
 * location tests set or unset environment variables through scoped objects and then ask HivePath
 * for the result, so a case has to control each variable that could decide it. The view test
 * writes both hive files first and only then reads through ReadClassesValue, which takes no path.
 */
#include "registry/location.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "registry/classes.h"
#include "registry/error.h"
#include "registry/hive_file.h"
#include "support/temporary_registry.h"

namespace {

using registry::Hive;

struct Placement {
  const char* name;
  const char* registrySetting;  // null: unset
  const char* dataHome;
  const char* home;
  const char* expected;  // null: refused
};

TEST(HiveLocation, UserHiveFollowsItsSettingThenTheDataFolders) {
  // With HOME unset the expected folder comes from the account entry of the effective user, so the
  // case holds for whoever runs the tests. The string must outlive the table, which keeps only its
  // c_str() pointer.
  const std::string accountHive = std::string(::getpwuid(::geteuid())->pw_dir) + "/.local/share/quvelle/registry";
  // An empty setting counts as unset and a relative XDG_DATA_HOME is passed over for HOME, but a
  // relative QUVELLE_REGISTRY is refused even though /data would be usable.
  const Placement cases[] = {
      {"setting", "/tmp/r/user", "/data", "/home/u", "/tmp/r/user"},
      {"data home", nullptr, "/data", "/home/u", "/data/quvelle/registry"},
      {"empty setting", "", "/data", "/home/u", "/data/quvelle/registry"},
      {"relative data home", nullptr, "data", "/home/u", "/home/u/.local/share/quvelle/registry"},
      {"home", nullptr, nullptr, "/home/u", "/home/u/.local/share/quvelle/registry"},
      {"relative setting", "registry", "/data", "/home/u", nullptr},
      {"relative home", nullptr, nullptr, "home", nullptr},
      {"account's home", nullptr, nullptr, nullptr, accountHive.c_str()},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting registrySetting("QUVELLE_REGISTRY", c.registrySetting);
    ScopedSetting dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedSetting home("HOME", c.home);
    if (c.expected)
      EXPECT_EQ(registry::HivePath(Hive::user), c.expected);
    else
      EXPECT_THROW(registry::HivePath(Hive::user), registry::Error);
  }
}

TEST(HiveLocation, MachineHiveHasASystemDefault) {
  {
    ScopedSetting machine("QUVELLE_MACHINE_REGISTRY", nullptr);
    EXPECT_EQ(registry::HivePath(Hive::machine), "/var/lib/quvelle/registry");
  }
  ScopedSetting machine("QUVELLE_MACHINE_REGISTRY", "/tmp/r/machine");
  EXPECT_EQ(registry::HivePath(Hive::machine), "/tmp/r/machine");
}

TEST(ClassesView, TheUserHiveHidesTheMachineHive) {
  TemporaryRegistry temporary;
  registry::Key machine;
  machine.Create("Software\\Classes\\A").SetValue("", "machine A");
  machine.Create("Software\\Classes\\B").SetValue("", "machine B");
  registry::WriteHive(temporary.machineHive(), machine);
  registry::Key user;
  user.Create("Software\\Classes\\A").SetValue("", "user A");
  registry::WriteHive(temporary.userHive(), user);

  // Key names match without regard to case, so "a" finds "A". An absent key and an absent value in
  // a present key both give nullopt.
  EXPECT_EQ(registry::ReadClassesValue("a", ""), "user A");
  EXPECT_EQ(registry::ReadClassesValue("B", ""), "machine B");
  EXPECT_EQ(registry::ReadClassesValue("C", ""), std::nullopt);
  EXPECT_EQ(registry::ReadClassesValue("B", "named"), std::nullopt);
}

}  // namespace
