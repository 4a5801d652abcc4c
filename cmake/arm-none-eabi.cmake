# The phone's CPU: 32-bit ARM, ARMv5TE in ARM state, without a floating-point unit, with Debian's
# gcc-arm-none-eabi. Used by device/, which builds the program images; see device/CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# Nothing links without an image's own runtime: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Enums are as wide as int, as in every host build the tests run in, rather than the bare-metal
# ABI's smallest fitting size; no record shared with the firmware has an enum field.
set(DEVICE_TARGET_FLAGS "-marm -march=armv5te -mfloat-abi=soft -fno-short-enums")
set(CMAKE_C_FLAGS_INIT "${DEVICE_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DEVICE_TARGET_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${DEVICE_TARGET_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${DEVICE_TARGET_FLAGS}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
