#include "dmm/registration.h"

#include <dlfcn.h>

#include <string>

#include "comrt/bstr.h"
#include "comrt/exception.h"
#include "quvelle/quvelle_com.h"
#include "registry/classes.h"
#include "registry/error.h"
#include "registry/file_path.h"
#include "registry/hive_file.h"
#include "registry/location.h"
#include "registry/registrar.h"

namespace {

using registry::Removal;
using registry::Script;

// The application's entries; the AppID key is shared by every application.
const Script& ApplicationScript() {
  static const Script kScript = {
      {"AppID", Removal::never, {}, {
          {"%APPID%", Removal::ifUnused, {{"", "QuvelleLib"}}, {}},
          {"Quvelle.dll", Removal::ifUnused, {{"AppID", "%APPID%"}}, {}},
      }},
  };
  return kScript;
}

// The class's entries; the CLSID key is shared by every class, the class's own key belongs to it whole.
const Script& ClassScript() {
  static const Script kScript = {
      {"%PROGID%", Removal::ifUnused, {{"", "Quvelle Class"}}, {
          {"CLSID", Removal::ifUnused, {{"", "%CLSID%"}}, {}},
      }},
      {"%VIPROGID%", Removal::ifUnused, {{"", "Quvelle Class"}}, {
          {"CLSID", Removal::ifUnused, {{"", "%CLSID%"}}, {}},
          {"CurVer", Removal::ifUnused, {{"", "%PROGID%"}}, {}},
      }},
      {"CLSID", Removal::never, {}, {
          {"%CLSID%", Removal::whole, {{"", "Quvelle Class"}, {"AppID", "%APPID%"}}, {
              {"ProgID", Removal::ifUnused, {{"", "%PROGID%"}}, {}},
              {"VersionIndependentProgID", Removal::ifUnused, {{"", "%VIPROGID%"}}, {}},
              {"InprocServer32", Removal::ifUnused, {{"", "%MODULE%"}, {"ThreadingModel", "Both"}}, {}},
              {"TypeLib", Removal::ifUnused, {{"", "%LIBID%"}}, {}},
          }},
      }},
  };
  return kScript;
}

// The absolute path of the file this code was loaded from: the library, or the program that links it.
std::string ModulePath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&RegisterServer), &info) || !info.dli_fname || !*info.dli_fname)
    AtlThrow(E_FAIL, "Cannot find the file of the Quvelle library.");
  return registry::AbsoluteNormalPath(info.dli_fname);
}

registry::Replacements ScriptReplacements() {
  return {
      {"APPID", GuidToString(APPID_Quvelle)},
      {"CLSID", GuidToString(CLSID_Quvelle)},
      {"LIBID", GuidToString(LIBID_QuvelleLib)},
      {"PROGID", ToAnsi(PROGID_Quvelle)},
      {"VIPROGID", ToAnsi(PROGID_QuvelleVersionIndependent)},
      {"MODULE", ModulePath()},
  };
}

// Runs edit on the classes key of the chosen hive, as one replacement of its file.
HRESULT EditClasses(bool perUser, void (*edit)(registry::Key& classes, const registry::Replacements&)) {
  return CallAtBoundary(PROGID_Quvelle, [&] {
    try {
      const registry::Replacements replacements = ScriptReplacements();
      registry::EditHive(registry::HivePath(perUser ? registry::Hive::user : registry::Hive::machine),
                         [&](registry::Key& root) { edit(root.Create(registry::kClassesPath), replacements); });
    } catch (const registry::Error& e) {
      AtlThrow(e.AsHResult(), "Quvelle registration: " + std::string(e.what()));
    }
    return S_OK;
  });
}

}  // namespace

HRESULT RegisterServer(bool perUser) {
  return EditClasses(perUser, [](registry::Key& classes, const registry::Replacements& replacements) {
    RegisterScript(classes, ApplicationScript(), replacements);
    RegisterScript(classes, ClassScript(), replacements);
  });
}

// The class first, the application last, as they were written in the other order. This platform has no
// type libraries to register, so there is none to unregister either.
HRESULT UnregisterServer(bool perUser) {
  return EditClasses(perUser, [](registry::Key& classes, const registry::Replacements& replacements) {
    UnregisterScript(classes, ClassScript(), replacements);
    UnregisterScript(classes, ApplicationScript(), replacements);
  });
}
