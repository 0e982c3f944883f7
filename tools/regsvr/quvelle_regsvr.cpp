// quvelle-regsvr: registers an in-process COM server library, or removes its registration, by calling its
// own entry points, as an installer does.
//   quvelle-regsvr LIBRARY               DllRegisterServer (for all users)
//   quvelle-regsvr -u LIBRARY            DllUnregisterServer
//   quvelle-regsvr -i:user LIBRARY       DllInstall(TRUE, "user"): for the calling user alone
//   quvelle-regsvr -u -i:user LIBRARY    DllInstall(FALSE, "user")
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/error_info.h"

namespace {

int Usage() {
  std::fputs("usage: quvelle-regsvr [-u] [-i:COMMAND_LINE] LIBRARY\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool uninstall = false;
  std::optional<std::u16string> installCommandLine;
  int arg = 1;
  for (; arg < argc - 1; ++arg) {
    const std::string_view option = argv[arg];
    if (option == "-u")
      uninstall = true;
    else if (option.starts_with("-i:"))
      installCommandLine = ToWide(option.substr(3));
    else
      return Usage();
  }
  if (arg != argc - 1) return Usage();

  // A path, never a name for the loader to search.
  const std::string library = std::filesystem::absolute(argv[arg]).string();
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "quvelle-regsvr: %s\n", ::dlerror());
    return 1;
  }
  const char* entryName = installCommandLine ? "DllInstall" : uninstall ? "DllUnregisterServer" : "DllRegisterServer";
  void* entry = ::dlsym(handle, entryName);
  if (!entry) {
    std::fprintf(stderr, "quvelle-regsvr: %s has no %s\n", library.c_str(), entryName);
    return 1;
  }
  using Install = HRESULT (*)(int32_t, LPCOLESTR);
  using Register = HRESULT (*)();
  const HRESULT hr = installCommandLine ? reinterpret_cast<Install>(entry)(!uninstall, installCommandLine->c_str())
                                        : reinterpret_cast<Register>(entry)();
  if (FAILED(hr)) {
    std::fprintf(stderr, "quvelle-regsvr: %s in %s failed with 0x%08X: %s\n", entryName, library.c_str(),
                 static_cast<unsigned>(hr), TakeErrorInfoDescription().c_str());
    return 1;
  }
  std::printf("quvelle-regsvr: %s in %s succeeded.\n", entryName, library.c_str());
  return 0;
}
