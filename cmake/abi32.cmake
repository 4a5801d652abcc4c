# The device's ABI on the host: 32-bit pointers and unsigned char, as on the phone's ARM CPU, with
# the host's i386 multiarch libraries (scripts/install-dependencies installs them). The whole test
# suite runs natively in this build; the ARM images themselves are built by device/.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -funsigned-char")
set(CMAKE_CXX_FLAGS_INIT "-m32 -funsigned-char")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# A program image carries the compiler's helpers (64-bit division on a 32-bit CPU) inside it, as
# the device's do, instead of importing them from the host's shared libgcc.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32 -static-libgcc")
