// The loader's road for images of the phone's ARM CPU, with the small images device/ builds for
// its image check (device/tests/planted.cpp): what the firmware's loader refuses, and a good one
// whose main reads a global through a relocated pointer.
#include "phone/cpu/program_call.h"
#include "phone/memory/program_memory.h"
#include "tests/support/phone_fixture.h"

#include <filesystem>
#include <string>

namespace {

const std::string kPlanted = std::string(DEVICE_BUILD_DIR) + "/planted/";

class ArmLoaderTest : public testing_support::PhoneTest {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPlanted + "planted_good.elf"))
            GTEST_SKIP() << "no device build at " << DEVICE_BUILD_DIR;
    }
    phone::ImageLoader::Entry Load(const std::string &name, std::string &error) {
        EXPECT_TRUE(phone().files().CopyIn(kPlanted + name, "4:\\ZBin\\" + name));
        return phone().loader().Load("4:\\ZBin\\" + name, error);
    }
};

#if PHONE_ARM_CPU
TEST_F(ArmLoaderTest, MainRunsOnTheCpuWithTheImagesRelocationsApplied) {
    std::string error;
    auto first = Load("planted_good.elf", error);
    ASSERT_NE(first, nullptr) << error;
    auto second = phone().loader().Load("4:\\ZBin\\planted_good.elf", error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_NE(first, second);
    // main returns *pointer, a word of the data that the loader set to the address of `value`.
    EXPECT_EQ(phone::CallProgram(first), 1);
    EXPECT_EQ(phone::CallProgram(second), 1);
    EXPECT_EQ(phone().loader().LoadedCount(), 2);
    EXPECT_TRUE(kernel().faults().empty());
}

// A record the phone hands program code must lie where the program sees it. One that does not (a
// local of the phone's) is refused before the code runs, as the firmware's fault, and the program
// stops, instead of faulting on its first touch as if the fault were its own.
TEST_F(ArmLoaderTest, ARecordOutsideTheProgramsMemoryIsNeverHandedToIt) {
    std::string error;
    auto entry = Load("planted_good.elf", error);
    ASSERT_NE(entry, nullptr) << error;
    // main takes no argument and returns 1: called as a message handler, it ignores the message.
    auto handler = reinterpret_cast<int (*)(GBS_MSG *)>(reinterpret_cast<uintptr_t>(entry));
    phone::ProgramCopy<GBS_MSG> handed(GBS_MSG{});
    EXPECT_EQ(phone::CallProgram(handler, handed.get()), 1);
    EXPECT_TRUE(kernel().faults().empty());
    GBS_MSG local{};
    EXPECT_EQ(phone::CallProgram(handler, &local), 0);
    ASSERT_EQ(kernel().faults().size(), 1u);
    EXPECT_NE(
        kernel().faults()[0].find("the firmware handed a record outside the program's memory at "),
        std::string::npos)
        << kernel().faults()[0];
    kernel().ClearFaults();
}

// Code the toolchain builds for Thumb state: main reached through the linker's veneer, services
// called from Thumb code through the ARM entries, and the firmware calling a Thumb allocator back
// from inside a service, each crossing back to the state it came from.
TEST_F(ArmLoaderTest, ThumbCodeCallsServicesAndIsCalledBackAcrossStates) {
    std::string error;
    auto entry = Load("planted_thumb.elf", error);
    ASSERT_NE(entry, nullptr) << error;
    // 40 through a relocated pointer, 2 written into a block from fw_malloc, 1 when the control
    // queue's memory came from the program's own allocator.
    EXPECT_EQ(phone::CallProgram(entry), 43);
    EXPECT_TRUE(kernel().faults().empty());
}

TEST_F(ArmLoaderTest, WhatTheFirmwaresLoaderCannotTakeIsRefusedWithItsReason) {
    struct Case {
        const char *image;
        const char *reason;
    } cases[] = {
        {"planted_needed.elf", "needs a library"},
        {"planted_constructor.elf", "initialisers"},
        {"planted_tls.elf", "not one the phone applies"},
        {"planted_undefined.elf", "does not define"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(Load(c.image, error), nullptr) << c.image;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.image << ": " << error;
    }
    EXPECT_EQ(phone().loader().LoadedCount(), 0);
}
#else
TEST_F(ArmLoaderTest, AnArmImageIsRefusedWhereTheCpuIsNotBuiltIn) {
    std::string error;
    EXPECT_EQ(Load("planted_good.elf", error), nullptr);
    EXPECT_NE(error.find("scripts/phonesim-arm"), std::string::npos) << error;
}
#endif

} // namespace
