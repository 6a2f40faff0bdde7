# Install rules: the headers under include/vrel/, libvrel.so (with its SONAME link and the
# development link) and libvrel.a under lib/, the debugger's auto-load file beside the shared
# library, a CMake package (find_package(vrel CONFIG) -> vrel::vrel, vrel::vrel_static) and a
# pkg-config file (vrel.pc, and vrel-static.pc for the archive).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vrel CACHE STRING
    "Where the CMake package files go, under the install prefix")

# Under include/vrel/ the headers a program needs: the public headers and the library headers
# they include in turn (tools/public_headers.sh). The build itself keeps the repository root
# as its include root.
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/public_headers.sh ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE VREL_INSTALL_HEADERS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" VREL_INSTALL_HEADERS "${VREL_INSTALL_HEADERS}")
foreach(header ${VREL_INSTALL_HEADERS})
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_dir}
          COMPONENT vrel_development)
  # (An include added to one of them changes the list.)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
endforeach()

target_include_directories(vrel INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(vrel_static INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS vrel vrel_static EXPORT vrelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vrel_runtime NAMELINK_COMPONENT vrel_development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vrel_development)

# gdb loads "<the library's real file>-gdb.py" from beside a library whose own copy of the
# printers (its .debug_gdb_scripts section) was stripped.
install(FILES ${PROJECT_SOURCE_DIR}/tools/gdb/vrel_printers.py DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libvrel.so.${PROJECT_VERSION}-gdb.py COMPONENT vrel_runtime)

install(EXPORT vrelTargets NAMESPACE vrel:: DESTINATION ${VREL_INSTALL_CMAKEDIR}
        FILE vrelTargets.cmake COMPONENT vrel_development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vrelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vrelConfig.cmake INSTALL_DESTINATION ${VREL_INSTALL_CMAKEDIR})
# A 0.x release promises nothing across minor versions; from 1.0 on, one major version does.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VREL_COMPATIBILITY SameMinorVersion)
else()
  set(VREL_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vrelConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY ${VREL_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/vrelConfig.cmake ${PROJECT_BINARY_DIR}/vrelConfigVersion.cmake
        DESTINATION ${VREL_INSTALL_CMAKEDIR} COMPONENT vrel_development)

# pkg-config: the prefix is found from the file's own place, so the prefix given at install
# time (`cmake --install --prefix`) counts, not the one of the configure step.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VREL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(VREL_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(VREL_PC_LIBS_PRIVATE "-pthread")
foreach(lib ${CMAKE_DL_LIBS})
  string(APPEND VREL_PC_LIBS_PRIVATE " -l${lib}")
endforeach()
foreach(kind IN ITEMS vrel vrel-static)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${kind}.pc.in ${PROJECT_BINARY_DIR}/${kind}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${kind}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT vrel_development)
endforeach()
