# The tests on Windows: the renderer's (math, device state, textures, pipeline and raster) over the system's
# own desktop calls, and the Windows program as a user meets it. The platform, demo and X11 tests stand on the
# Linux subset and are not built here. With Wine installed, ctest runs each program under it (the toolchain's
# emulator).
set(ZU_WINDOWS_TEST_SUPPORT offscreen_device pipeline_scene raster_fixture reference_raster temp_folder)
list(TRANSFORM ZU_WINDOWS_TEST_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM ZU_WINDOWS_TEST_SUPPORT APPEND .cpp)
add_library(zindrel_test_support STATIC ${ZU_WINDOWS_TEST_SUPPORT})
target_include_directories(zindrel_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zindrel_test_support PUBLIC zindrel_renderer GTest::gtest)

file(GLOB ZU_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/math_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/device_state_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/device_threads_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/device_size_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/texture_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/pipeline_*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/raster_*_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/windows_*_test.cpp)
foreach(source ${ZU_WINDOWS_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE zindrel_test_support GTest::gtest_main)
  add_dependencies(${name} zindrel texture)  # the windows_ tests run the demo
  # Wine runs the code at the processor's own speed: time limits keep their native scale.
  target_compile_definitions(${name} PRIVATE ZU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZU_BINARY_DIR="${PROJECT_BINARY_DIR}" ZU_TIME_SCALE=1)
  # One run of each program: starting a Windows program under Wine costs more than its tests.
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
