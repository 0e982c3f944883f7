# What `cmake --install` puts under the prefix: the shared libraries with their SONAME links, the public
# headers, a pkg-config file and a CMake package whose targets are Quvelle::<library without its prefix>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QUVELLE_LINKER_PACKS_RELOCATIONS)

# The libraries a program loads; a library joins by adding its target here.
set(quvelle_installed_libraries quvelle quvelle_comrt quvelle_visacom)
if(TARGET quvelle_ivicshared)
  list(APPEND quvelle_installed_libraries quvelle_ivicshared)
endif()
list(APPEND quvelle_installed_libraries quvelle_iviconfig)
list(APPEND quvelle_installed_libraries quvelle_iviconfig_xml)

# In the build tree they share one folder as they do under the prefix, and each finds the others by
# "$ORIGIN" alone: the loader probes one folder, and no build run path carries the empty entry that CMake
# appends for its install-time rewrite, which makes the loader search the current directory.
foreach(library IN LISTS quvelle_installed_libraries)
  string(REGEX REPLACE "^quvelle_" "" export_name ${library})
  set_target_properties(${library} PROPERTIES
    EXPORT_NAME ${export_name} VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  # Each carries the parts of the C++ library it uses, hidden, rather than loading libstdc++: mapping and
  # relocating that costs a program more at start than all of the driver's own libraries. The unwinder
  # stays the shared libgcc_s, one for the process, so an exception may still pass from one library into
  # another. Not under the sanitizers, whose run time must see every allocation through the shared one.
  if(NOT QUVELLE_UNDER_SANITIZER)
    # The vtables' pure-virtual slots refer to __cxa_pure_virtual only weakly, which would leave them null:
    # the linker is asked to take it from the archive too.
    target_link_options(${library} PRIVATE -static-libstdc++ "LINKER:--exclude-libs,libstdc++.a"
      "LINKER:--undefined=__cxa_pure_virtual")
  endif()
  # Relative relocations packed into a bitmap: the loader reads a few hundred bytes instead of the
  # hundred kilobytes that the vtables' addresses take as one record each. Older linkers lack it.
  if(QUVELLE_LINKER_PACKS_RELOCATIONS)
    target_link_options(${library} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
endforeach()
set_target_properties(quvelle_headers PROPERTIES EXPORT_NAME headers)

install(TARGETS ${quvelle_installed_libraries} quvelle_headers EXPORT QuvelleTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers, and the COM stand-in's, which the driver's COM face includes.
install(DIRECTORY include/quvelle DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
install(DIRECTORY platform/com/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/comrt FILES_MATCHING PATTERN "*.h")

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quvelle)
install(EXPORT QuvelleTargets NAMESPACE Quvelle:: DESTINATION ${package_dir})
configure_package_config_file(cmake/QuvelleConfig.cmake.in QuvelleConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(QuvelleConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuvelleConfig.cmake ${PROJECT_BINARY_DIR}/QuvelleConfigVersion.cmake
  DESTINATION ${package_dir})

# Relative to its own folder, so the file holds for whichever prefix `cmake --install --prefix` chooses.
file(RELATIVE_PATH pc_file_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_file_to_prefix "${pc_file_to_prefix}")
configure_file(cmake/quvelle.pc.in quvelle.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quvelle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
