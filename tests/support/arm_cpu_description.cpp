// Prints what runs the ARM images in this phone: the instruction set and the emulator (for CI's
// log, before the tests that run them).
#include "phone/cpu/arm_cpu.h"

#include <cstdio>

int main() {
    std::printf("%s\n", phone::ArmCpu::Description().c_str());
    return 0;
}
