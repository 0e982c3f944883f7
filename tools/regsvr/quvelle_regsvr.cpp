// quvelle-regsvr: registers an in-process COM server library, or removes its registration, by calling its
// own entry points, as an installer does; `--help` says how.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/error_info.h"
#include "registry/error.h"
#include "registry/location.h"

namespace {

// Printed alone before the hint on a usage error, and ahead of kDetails for help.
constexpr char kSynopsis[] =
    "usage: quvelle-regsvr [-u] [-i:COMMAND_LINE] LIBRARY\n"
    "       quvelle-regsvr --help\n";

constexpr char kDetails[] =
    "\n"
    "Calls the registration entry points of the COM server LIBRARY (a path: ./libx.so, not libx.so), so that\n"
    "programs create its classes by class id or ProgID without linking it.\n"
    "\n"
    "  LIBRARY             registers it for all users (DllRegisterServer)\n"
    "  -i:user LIBRARY     registers it for the current user alone (DllInstall with \"user\")\n"
    "  -u LIBRARY          removes its registration for all users (DllUnregisterServer)\n"
    "  -u -i:user LIBRARY  removes its registration for the current user (DllInstall with \"user\")\n"
    "  -i:COMMAND_LINE     calls DllInstall with that command line; only \"user\" selects the current user\n"
    "  --help, -h          prints this text\n"
    "\n"
    "Registrations for all users go to /var/lib/quvelle/registry, or to the file QUVELLE_MACHINE_REGISTRY\n"
    "names; the current user's to $XDG_DATA_HOME/quvelle/registry (~/.local/share/quvelle/registry), or to\n"
    "the file QUVELLE_REGISTRY names.\n";

struct CommandLine {
  bool uninstall = false;
  // Being set, even to an empty string as from a bare "-i:", is what selects DllInstall; nullopt
  // selects the plain register and unregister entry points.
  std::optional<std::string> installCommandLine;  // -i:
  std::string library;
};

// Options first, then the library; nullopt for anything else.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv) {
  CommandLine commandLine;
  // Without this check argv[argc - 1] would be the program's own name, taken as the library.
  if (argc < 2) return std::nullopt;
  // Stops before the last argument, which is kept for the library. Options may come in either
  // order, and a repeated -i: replaces the earlier one.
  for (int arg = 1; arg < argc - 1; ++arg) {
    const std::string_view option = argv[arg];
    if (option == "-u")
      commandLine.uninstall = true;
    else if (option.starts_with("-i:"))
      commandLine.installCommandLine = std::string(option.substr(3));
    else
      return std::nullopt;
  }
  commandLine.library = argv[argc - 1];
  // An option in last place means that the library was left out, as in "quvelle-regsvr -u".
  if (commandLine.library.starts_with('-')) return std::nullopt;
  return commandLine;
}

bool SelectsTheCurrentUser(const CommandLine& commandLine) {
  const std::optional<std::string>& text = commandLine.installCommandLine;
  // The whole text must match, in either case: "USER" does, "user,x" and an empty text do not.
  // Only a is lowered, since the literal is in lower case already; the cast keeps negative char
  // values out of tolower, where they are undefined.
  return text && std::ranges::equal(*text, std::string_view("user"), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// "registered LIBRARY for all users in FILE.", or "removed the registration of ..."
std::string WhatWasDone(const CommandLine& commandLine) {
  // The scope is worked out from the command line, not reported by the library, so a text other
  // than "user" after -i: reads as "for all users".
  const bool perUser = SelectsTheCurrentUser(commandLine);
  std::string text = commandLine.uninstall ? "removed the registration of " + commandLine.library
                                           : "registered " + commandLine.library;
  text += perUser ? " for the current user" : " for all users";
  try {
    text += " in " + registry::HivePath(perUser ? registry::Hive::user : registry::Hive::machine);
  } catch (const registry::Error&) {
    // The entry point has succeeded where its file is; this text only leaves the file out.
  }
  return text + '.';
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for ahead of parsing and at every position, because ParseCommandLine would refuse "-u
  // --help" for its trailing option.
  for (int arg = 1; arg < argc; ++arg) {
    const std::string_view option = argv[arg];
    if (option == "--help" || option == "-h") {
      std::printf("%s%s", kSynopsis, kDetails);
      return 0;
    }
  }
  std::optional<CommandLine> commandLine = ParseCommandLine(argc, argv);
  if (!commandLine) {
    std::fprintf(stderr, "%sTry 'quvelle-regsvr --help' for more.\n", kSynopsis);
    // 2 marks a usage error; failures to load, find or run the entry point return 1.
    return 2;
  }

  // A path, never a name for the loader to search.
  commandLine->library = std::filesystem::absolute(commandLine->library).string();
  // Points into commandLine->library, so that string must not change from here on.
  const char* library = commandLine->library.c_str();
  // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, rather than in the
  // middle of a registration.
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "quvelle-regsvr: %s\n", ::dlerror());
    return 1;
  }
  const std::optional<std::string>& installCommandLine = commandLine->installCommandLine;
  const bool uninstall = commandLine->uninstall;
  // -i: takes precedence over -u, which then only changes the first argument of DllInstall.
  const char* entryName = installCommandLine ? "DllInstall" : uninstall ? "DllUnregisterServer" : "DllRegisterServer";
  void* entry = ::dlsym(handle, entryName);
  if (!entry) {
    std::fprintf(stderr, "quvelle-regsvr: %s has no %s\n", library, entryName);
    return 1;
  }
  using Install = HRESULT (*)(int32_t, LPCOLESTR);
  using Register = HRESULT (*)();
  // "-u -i:user" calls DllInstall(0, L"user"), and without -u the first argument is 1. The
  // temporary wide string lives until the end of the full expression, so its pointer stays valid
  // throughout the call.
  const HRESULT hr = installCommandLine
                         ? reinterpret_cast<Install>(entry)(!uninstall, ToWide(*installCommandLine).c_str())
                         : reinterpret_cast<Register>(entry)();
  // FAILED is true only for negative codes, so S_FALSE counts as success.
  if (FAILED(hr)) {
    std::fprintf(stderr, "quvelle-regsvr: %s in %s failed with 0x%08X: %s\n", entryName, library,
                 static_cast<unsigned>(hr), TakeErrorInfoDescription().c_str());
    return 1;
  }
  std::printf("quvelle-regsvr: %s\n", WhatWasDone(*commandLine).c_str());
  return 0;
}
