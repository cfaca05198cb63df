# Cross build for 64-bit Arm Linux with Debian's aarch64-linux-gnu compilers, against the arm64 libraries
# that multiarch installs beside the host's (libpng, googletest, benchmark, Xlib in /usr/lib/aarch64-linux-gnu).
# Programs built here run under qemu-aarch64: ctest, test discovery and the build's own generators use it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The compiler would fuse a multiply and an add into one rounding wherever it may; every pixel depends on
# each product being rounded on its own.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

find_program(ZU_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZU_QEMU_AARCH64})

# Headers and libraries of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
