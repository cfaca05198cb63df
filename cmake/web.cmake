# The web build with emscripten: the demo as WebAssembly for a page (platform/web/), with WebAssembly
# threads where the page is cross-origin isolated and a one-thread build beside it for pages that are not.
option(ZU_WEB_THREADS "Build for cross-origin isolated pages: threads over shared memory" ON)
cmake_dependent_option(ZU_WEB_ONE_THREAD "Build the one-thread module beside the threaded one" ON "ZU_WEB_THREADS" OFF)
set(ZU_WEB_PAGE_DIR "${PROJECT_BINARY_DIR}" CACHE PATH "Where the page, its scripts and modules are written")
if(ZU_WEB_THREADS)
  # Shared memory needs every object compiled for it.
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()
add_compile_options(-msimd128)

# The desktop calls tell a resource or class atom (below 2^16) from a name's address, as the desktop does,
# where nothing lives in the lowest 64 KiB; a WebAssembly module's data starts at 1 KiB unless moved up.
add_link_options(-sGLOBAL_BASE=65536)

# The program's link: the browser's event loop is returned to once a frame through Asyncify, from the
# session's pause (ZuWebPause); the frame loop above it stays the desktop's blocking loop. Indirect calls
# are taken not to reach the pause, so that the renderer, whose plans and workers call through pointers,
# is left as it is (7 % faster on one thread and a third smaller); the frame loop's own chain, which reaches the
# pause through the session's pointer, is named in platform/web/frame_loop_functions.txt. The link's
# optimizer inlines some of those into their callers before Asyncify runs, and warns of the names it no
# longer finds.
set(ZU_WEB_LINK_OPTIONS
    -sENVIRONMENT=web,worker -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 "-sEXPORTED_RUNTIME_METHODS=[FS]"
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 "-sASYNCIFY_IMPORTS=[zuWebYield]"
    "-sASYNCIFY_ADD=@${PROJECT_SOURCE_DIR}/platform/web/frame_loop_functions.txt")
if(ZU_WEB_THREADS)
  # Workers made before main starts, as many as the page asks for (the page reads its threads option).
  list(APPEND ZU_WEB_LINK_OPTIONS "-sPTHREAD_POOL_SIZE=Module.zuWorkers")
endif()
