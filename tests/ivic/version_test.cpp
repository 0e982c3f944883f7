// The public header's version is the version of the library that a program loads: its SONAME carries the
// major number, its file name all three.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <string>

#include "quvelle/quvelle.h"

namespace {

TEST(Version, TheHeadersVersionIsTheLoadedLibrarys) {
  const std::string soname = "libquvelle.so." + std::to_string(QUVELLE_VERSION_MAJOR);
  void* const library = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << soname << " is not the name the program loaded: " << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0) << dlerror();
  EXPECT_EQ(std::filesystem::canonical(map->l_name).filename(),
            soname + "." + std::to_string(QUVELLE_VERSION_MINOR) + "." + std::to_string(QUVELLE_VERSION_PATCH));
  dlclose(library);
}

}  // namespace
