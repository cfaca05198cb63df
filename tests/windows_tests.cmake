# The tests on Windows: the renderer's (math, device state, textures, pipeline and raster) over the system's
# own desktop calls, and the Windows program as a user meets it. The platform, demo and X11 tests stand on the
# Linux subset and are not built here. With Wine installed, ctest runs each program under it (the toolchain's
# emulator).
include(renderer_test_support.cmake)

file(GLOB ZU_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/math_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/device_state_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/device_threads_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/device_size_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/device_clear_fill_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/texture_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/pipeline_*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/raster_*_test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/public_*_test.cpp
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
# The platform's window watch, over the system's own window calls.
target_link_libraries(windows_present_test PRIVATE zindrel_platform)
