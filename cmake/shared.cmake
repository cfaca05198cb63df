# The shared library, libzindrel.so.MAJOR (-DBUILD_SHARED_LIBS=ON): the renderer's objects and the platform
# calls they make, with only the public functions (ZU_API) visible, given to users as Zindrel::renderer. The
# demo, the tests, the benchmarks and the fuzz targets keep linking the static libraries, built here as
# position-independent code, since they reach the renderer's stages and the platform's desktop calls.
if(WIN32)
  message(FATAL_ERROR "BUILD_SHARED_LIBS: the shared library is built for ELF systems only; on Windows "
                      "Zindrel is built as static libraries")
endif()

set_target_properties(zindrel_renderer zindrel_platform PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(zindrel_shared SHARED $<TARGET_OBJECTS:zindrel_renderer>)
# The static renderer's link dependencies: the platform library, from which the linker takes only the calls
# the renderer makes (buffers, text, ticks, image files), and what those link (libpng, threads).
target_link_libraries(zindrel_shared PRIVATE zindrel_renderer)
target_include_directories(zindrel_shared PUBLIC ${ZU_INCLUDE_DIRS})
target_compile_features(zindrel_shared PUBLIC cxx_std_17)
if(ZU_WITH_PNG)
  target_compile_definitions(zindrel_shared INTERFACE ZU_HAVE_PNG=1)
endif()
# The standard library's template copies the renderer instantiates are its own business: only the names of
# the public interface leave the library.
target_link_options(zindrel_shared PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/zindrel.map")
if(NOT ZU_SANITIZE AND NOT ZU_TSAN)
  target_link_options(zindrel_shared PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(zindrel_shared PROPERTIES OUTPUT_NAME zindrel VERSION ${PROJECT_VERSION}
                                                SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME renderer
                                                LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/zindrel.map)
add_library(Zindrel::renderer ALIAS zindrel_shared)
