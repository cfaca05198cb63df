# The test helpers that stand on the renderer alone (no platform or demo), for the builds whose tests are the
# renderer's: Windows and the web.
set(ZU_RENDERER_TEST_SUPPORT offscreen_device pipeline_scene raster_fixture reference_raster temp_folder)
list(TRANSFORM ZU_RENDERER_TEST_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM ZU_RENDERER_TEST_SUPPORT APPEND .cpp)
add_library(zindrel_test_support STATIC ${ZU_RENDERER_TEST_SUPPORT})
target_include_directories(zindrel_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zindrel_test_support PUBLIC zindrel_renderer GTest::gtest)
