# Install rules: the libraries, the public headers under include/zindrel/, the CMake package Zindrel
# (target Zindrel::renderer, with Zindrel::platform beside it in a static build), the pkg-config file
# zindrel.pc, and the demo with its texture when it is built. A static build installs the renderer and the
# platform library it links; a shared one (BUILD_SHARED_LIBS) installs libzindrel.so.MAJOR alone, which holds
# both.
include(CMakePackageConfigHelpers)

set(ZU_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zindrel)

if(BUILD_SHARED_LIBS)
  set(ZU_INSTALLED_LIBRARIES zindrel_shared)
else()
  set(ZU_INSTALLED_LIBRARIES zindrel_renderer zindrel_platform)
endif()
install(TARGETS ${ZU_INSTALLED_LIBRARIES} EXPORT ZindrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The public headers: the source tree's zindrel/ folder, as include/zindrel/.
install(DIRECTORY zindrel/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zindrel FILES_MATCHING PATTERN "*.h")

install(EXPORT ZindrelTargets NAMESPACE Zindrel:: DESTINATION ${ZU_CMAKE_PACKAGE_DIR})
# What the package's user must find for the exported targets, written into the config file as plain
# find_dependency lines, so that it reads the same under any caller's policies. A shared library links its
# own dependencies; the static libraries leave libpng and the threads library to the program.
set(ZU_CONFIG_NEEDS_PNG OFF)
if(ZU_WITH_PNG AND NOT WIN32)
  set(ZU_CONFIG_NEEDS_PNG ON)
endif()
set(ZU_CONFIG_DEPENDENCIES "")
set(ZU_CONFIG_COMPONENTS "renderer")
if(NOT BUILD_SHARED_LIBS)
  if(ZU_CONFIG_NEEDS_PNG)
    string(APPEND ZU_CONFIG_DEPENDENCIES "find_dependency(PNG)\n")
  endif()
  if(NOT WIN32)
    string(APPEND ZU_CONFIG_DEPENDENCIES "find_dependency(Threads)\n")
  endif()
  set(ZU_CONFIG_COMPONENTS "renderer platform")
endif()
configure_package_config_file(cmake/ZindrelConfig.cmake.in ${PROJECT_BINARY_DIR}/ZindrelConfig.cmake
                              INSTALL_DESTINATION ${ZU_CMAKE_PACKAGE_DIR})
# Before 1.0 a minor version may change the interface: only the same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZindrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZindrelConfig.cmake ${PROJECT_BINARY_DIR}/ZindrelConfigVersion.cmake
        DESTINATION ${ZU_CMAKE_PACKAGE_DIR})

# pkg-config: the prefix is found from the file's own folder, so the installed tree may move. Static
# libraries leave what they link to the program (Libs and Requires); the shared library links it itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZU_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZU_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH ZU_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" ZU_PC_UP "${ZU_PC_UP}")
  set(ZU_PC_PREFIX "\${pcfiledir}/${ZU_PC_UP}")
  set(ZU_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZU_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(ZU_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(ZU_PC_REQUIRES "")
set(ZU_PC_CFLAGS "")
set(ZU_PC_LIBS "")
if(ZU_CONFIG_NEEDS_PNG)
  set(ZU_PC_CFLAGS " -DZU_HAVE_PNG=1")
endif()
if(BUILD_SHARED_LIBS)
  set(ZU_PC_LIBS " -lzindrel")
else()
  set(ZU_PC_LIBS " -lzindrel_renderer -lzindrel_platform")
  if(ZU_CONFIG_NEEDS_PNG)
    set(ZU_PC_REQUIRES "libpng")
  endif()
  if(WIN32)
    string(APPEND ZU_PC_LIBS " -lgdi32 -luser32 -lwindowscodecs -lole32 -luuid")
  else()
    string(APPEND ZU_PC_LIBS " -pthread")
  endif()
endif()
configure_file(cmake/zindrel.pc.in ${PROJECT_BINARY_DIR}/zindrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zindrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(ZU_BUILD_DEMO)
  install(TARGETS zindrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/QM_VOLK.bmp DESTINATION ${CMAKE_INSTALL_DATADIR}/zindrel)
endif()
