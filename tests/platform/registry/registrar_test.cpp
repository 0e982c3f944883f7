/*
 * Runs registry scripts against a key tree in memory and checks what they leave there.
 * RegisterScript expands a nested script and writes it, and UnregisterScript goes through the same
 * script to take it out again, with the removal rule of an entry deciding whether its key
 * survives. Both calls need the same replacements, because key names are expanded from them too.
 */
#include "registry/registrar.h"

#include <gtest/gtest.h>

#include "registry/error.h"
#include "registry/hive_file.h"

namespace {

using registry::Key;
using registry::Removal;

// Uses all three removal rules in one script. "%%" stands for a single percent sign, and %Module%
// is filled from the replacement named MODULE, so placeholder names ignore case.
const registry::Script& TestScript() {
  static const registry::Script kScript = {
      {"Shared", Removal::never, {}, {
          {"%ID%", Removal::whole, {{"", "Toy %% Class"}, {"Path", "%Module%"}}, {
              {"Sub", Removal::ifUnused, {{"", "%ID%"}}, {}},
          }},
      }},
      {"Toy.Toy", Removal::ifUnused, {{"", "Toy"}}, {
          {"CLSID", Removal::ifUnused, {{"", "%ID%"}}, {}},
      }},
  };
  return kScript;
}

const registry::Replacements kReplacements = {{"ID", "{1}"}, {"MODULE", "/lib/toy.so"}};

// The literal is parsed and formatted again so that both sides of a comparison come out of
// FormatHive and its layout here does not matter.
const std::string kRegistered = registry::FormatHive(registry::ParseHive(R"(Quvelle registry 1
[Shared\{1}]
@="Toy % Class"
"Path"="/lib/toy.so"
[Shared\{1}\Sub]
@="{1}"
[Toy.Toy]
@="Toy"
[Toy.Toy\CLSID]
@="{1}"
)", "expected"));

TEST(Registrar, RegistrationWritesTheScriptWithItsReplacementsAndIsRepeatable) {
  Key root;
  registry::RegisterScript(root, TestScript(), kReplacements);
  EXPECT_EQ(registry::FormatHive(root), kRegistered);

  // The class's own key is written afresh: what an earlier version left inside it goes.
  root.Create("Shared\\{1}\\Stale");
  root.Create("Toy.Toy").SetValue("", "Old");
  registry::RegisterScript(root, TestScript(), kReplacements);
  EXPECT_EQ(registry::FormatHive(root), kRegistered);
}

TEST(Registrar, UnregistrationRemovesWhatTheScriptWroteAndKeepsSharedAndForeignEntries) {
  Key root;
  registry::RegisterScript(root, TestScript(), kReplacements);
  // Neither entry comes from the script: one is a sibling under the key that is never removed, the
  // other sits inside a key that goes only when unused.
  root.Create("Shared\\{2}").SetValue("", "another class");
  root.Create("Toy.Toy\\Foreign");

  registry::UnregisterScript(root, TestScript(), kReplacements);
  EXPECT_EQ(root.Find("Shared\\{1}"), nullptr);
  EXPECT_NE(root.Find("Shared\\{2}"), nullptr);
  const Key* progId = root.Find("Toy.Toy");
  ASSERT_NE(progId, nullptr);  // something else lives in it
  EXPECT_TRUE(progId->values().empty());
  EXPECT_EQ(progId->Find("CLSID"), nullptr);

  // With the foreign subkey gone, the second run finds Toy.Toy unused and removes it. It also
  // passes over the entries the first run already took out.
  root.Remove("Toy.Toy\\Foreign");
  registry::UnregisterScript(root, TestScript(), kReplacements);
  EXPECT_EQ(root.Find("Toy.Toy"), nullptr);
  EXPECT_NE(root.Find("Shared"), nullptr);
}

TEST(Registrar, UnregisteringWhatIsAbsentSucceeds) {
  Key root;
  registry::UnregisterScript(root, TestScript(), kReplacements);
  EXPECT_TRUE(root.subkeys().empty());
}

TEST(Registrar, AScriptThatCannotBeExpandedIsRefused) {
  const registry::Script unknown = {{"%NOPE%", Removal::ifUnused, {}, {}}};
  const registry::Script unclosed = {{"Key", Removal::ifUnused, {{"", "50%"}}, {}}};
  const registry::Script path = {{"%ID%", Removal::ifUnused, {}, {}}};
  // A backslash separates keys in a path, so this replacement would turn the one name "%ID%" into
  // two nested keys.
  const registry::Replacements withBackslash = {{"ID", "A\\B"}};
  Key root;
  EXPECT_THROW(registry::RegisterScript(root, unknown, kReplacements), registry::Error);
  EXPECT_THROW(registry::RegisterScript(root, unclosed, kReplacements), registry::Error);
  EXPECT_THROW(registry::RegisterScript(root, path, withBackslash), registry::Error);
}

}  // namespace
