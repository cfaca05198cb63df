# The tests under Node.js for the web build: the renderer compiled to WebAssembly as the page's module is,
# through the tests that compare the fast forms with their plain twins (differential, blocks, steps,
# identities), the bands and threads, and the draw. A subset, since every program takes seconds to link on
# a small machine: math, device state, textures and the rest of the pipeline hold no code that differs
# between the desktop and the web. The platform and demo tests stand on the desktop's back ends and
# processes; the page itself is tested in a browser (.ci/web.sh). Each program runs its main on a worker
# thread, so that it may wait for the threads it starts, and reads the source tree's files through Node.
include(renderer_test_support.cmake)

set(ZU_WEB_TESTS raster_differential raster_blocks raster_steps raster_identities raster_band device_threads
                 pipeline_draw)
list(TRANSFORM ZU_WEB_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
list(TRANSFORM ZU_WEB_TESTS APPEND _test.cpp)
foreach(source ${ZU_WEB_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE zindrel_test_support GTest::gtest_main)
  # The objects are the release build's; the link's own optimizer runs its short form (-O1), a quarter of
  # the time, since the module's arithmetic is the objects' and no optimizer pass changes a float result.
  target_link_options(${name} PRIVATE -O1 -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                      -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=8)
  add_dependencies(${name} texture)
  target_compile_definitions(${name} PRIVATE ZU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZU_BINARY_DIR="${PROJECT_BINARY_DIR}" ZU_TIME_SCALE=4)
  # Node's own fetch would take the module's file name for an address: the loader reads the file instead.
  # The refused-thread and refused-memory tests make the refusal an exception, which this build does not
  # catch (the page's does not either: its workers are made before the program starts).
  add_test(NAME ${name} COMMAND node --no-experimental-fetch ${name}.js
           --gtest_filter=-Workers.RefusedThreads*:Workers.MemoryRefusedForTheThreads*
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
