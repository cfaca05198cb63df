# The demo: the application (the window classes and the scene), its X11 window, the program and its texture.

# The application: WinMain, the window classes, the demo.
file(GLOB ZU_APP_SOURCES CONFIGURE_DEPENDS app/*.cpp)
add_library(zindrel_app STATIC ${ZU_APP_SOURCES})
target_link_libraries(zindrel_app PUBLIC zindrel_renderer)

# The X11 back end is linked into the demo only.
file(GLOB ZU_X11_SOURCES CONFIGURE_DEPENDS platform/x11/*.cpp)
if(X11_FOUND AND ZU_X11_SOURCES)
  add_library(zindrel_x11 STATIC ${ZU_X11_SOURCES})
  target_link_libraries(zindrel_x11 PUBLIC zindrel_platform X11::X11)
  if(X11_Xext_FOUND)
    target_link_libraries(zindrel_x11 PUBLIC X11::Xext)
    target_compile_definitions(zindrel_x11 PRIVATE ZU_HAVE_XSHM=1)
  endif()
endif()

if(WIN32)
  # A window-subsystem program whose Unicode entry reads the command line before it calls WinMain.
  add_executable(zindrel WIN32 platform/windows/main.cpp)
  target_link_libraries(zindrel PRIVATE zindrel_app shell32 winmm)
  if(MINGW)
    target_link_options(zindrel PRIVATE -municode)
  elseif(MSVC)
    target_link_options(zindrel PRIVATE /ENTRY:wWinMainCRTStartup)
  endif()
elseif(EMSCRIPTEN)
  # The page, its script and module; the build for pages without cross-origin isolation is made beside it.
  add_executable(zindrel platform/web/main.cpp platform/web/web_backend.cpp)
  target_link_libraries(zindrel PRIVATE zindrel_app)
  target_link_options(zindrel PRIVATE ${ZU_WEB_LINK_OPTIONS})
  set_target_properties(zindrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZU_WEB_PAGE_DIR})
  if(ZU_WEB_THREADS)
    configure_file(platform/web/zindrel.html ${ZU_WEB_PAGE_DIR}/zindrel.html COPYONLY)
  else()
    set_target_properties(zindrel PROPERTIES OUTPUT_NAME zindrel-one-thread)
  endif()
  if(ZU_WEB_ONE_THREAD)
    include(ExternalProject)
    ExternalProject_Add(zindrel_one_thread SOURCE_DIR ${PROJECT_SOURCE_DIR} BINARY_DIR ${PROJECT_BINARY_DIR}/one-thread
                        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                                   -DZU_WERROR=${ZU_WERROR} -DZU_WEB_THREADS=OFF -DZU_WEB_PAGE_DIR=${ZU_WEB_PAGE_DIR}
                                   -DZU_WITH_PNG=OFF -DZU_WITH_X11=OFF -DZU_BUILD_TESTS=OFF -DZU_BUILD_BENCH=OFF
                                   -DZU_BUILD_FUZZ=OFF -DZU_BUILD_EXAMPLES=OFF -DZU_INSTALL=OFF
                        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target zindrel
                        INSTALL_COMMAND "" BUILD_ALWAYS ON USES_TERMINAL_BUILD ON)
    add_dependencies(zindrel zindrel_one_thread)
  endif()
else()
  add_executable(zindrel platform/main.cpp)
  target_link_libraries(zindrel PRIVATE zindrel_app)
  if(TARGET zindrel_x11)
    target_link_libraries(zindrel PRIVATE zindrel_x11)
    target_compile_definitions(zindrel PRIVATE ZU_HAVE_X11=1)
  endif()
endif()

# The demo's texture, generated into the build folder where the demo runs. A cross build makes the tool with
# the build machine's own compiler, since its programs may not run here.
if(CMAKE_CROSSCOMPILING)
  find_program(ZU_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
  set(ZU_MAKE_TEXTURE ${PROJECT_BINARY_DIR}/make_texture_host)
  add_custom_command(OUTPUT ${ZU_MAKE_TEXTURE}
                     COMMAND ${ZU_HOST_CXX} -std=c++17 -O1 -o ${ZU_MAKE_TEXTURE}
                             ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_texture.cpp
                     DEPENDS tools/make_texture.cpp VERBATIM)
else()
  add_executable(make_texture tools/make_texture.cpp)
  set(ZU_MAKE_TEXTURE make_texture)
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/QM_VOLK.bmp
                   COMMAND ${ZU_MAKE_TEXTURE} ${PROJECT_BINARY_DIR}/QM_VOLK.bmp
                   DEPENDS ${ZU_MAKE_TEXTURE} VERBATIM)
add_custom_target(texture ALL DEPENDS ${PROJECT_BINARY_DIR}/QM_VOLK.bmp)
