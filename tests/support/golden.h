// Screenshots compared with reference pictures in tests/golden/NAME.png, channel by channel
// within a tolerance. A mismatch names the first differing pixel and writes NAME_actual.png beside
// the reference; a missing reference fails. UPDATE_GOLDEN=1 in the environment writes the
// reference instead (look at it before committing it).
#pragma once

#include "phone/screen/bitmap.h"
#include "phone/screen/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace testing_support {

inline std::string GoldenFolder() {
    return std::string(SOURCE_DIR) + "/tests/golden/";
}

inline bool UpdatingGolden() {
    const char *update = std::getenv("UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// The first pixel at which the two pictures differ by more than `tolerance` in a channel, as
// text; empty when there is none. Both have the same size.
inline std::string FirstDifference(const phone::Bitmap &expected, const phone::Bitmap &actual,
                                   int tolerance, long &differing) {
    std::string first;
    differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            phone::Pixel e = expected.At(x, y), a = actual.At(x, y);
            int worst = std::max({std::abs(phone::RedOf(e) - phone::RedOf(a)),
                                  std::abs(phone::GreenOf(e) - phone::GreenOf(a)),
                                  std::abs(phone::BlueOf(e) - phone::BlueOf(a)),
                                  std::abs(phone::AlphaOf(e) - phone::AlphaOf(a))});
            if (worst <= tolerance)
                continue;
            if (differing++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "pixel (%d, %d): expected #%08X, got #%08X (off by %d, "
                              "tolerance %d)",
                              x, y, static_cast<unsigned>(e), static_cast<unsigned>(a), worst,
                              tolerance);
                first = text;
            }
        }
    return first;
}

inline ::testing::AssertionResult MatchesGolden(const phone::Bitmap &actual,
                                                const std::string &name, int tolerance = 6) {
    const std::string golden = GoldenFolder() + name + ".png";
    const std::string beside = GoldenFolder() + name + "_actual.png";
    std::string error;
    std::error_code ignored;
    if (UpdatingGolden()) {
        if (!phone::WritePngFile(actual, golden, error))
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
        std::filesystem::remove(beside, ignored);
        return ::testing::AssertionSuccess() << "wrote " << golden;
    }
    std::shared_ptr<phone::Bitmap> expected = phone::ReadPngFile(golden, error);
    if (!expected) {
        phone::WritePngFile(actual, beside, error);
        return ::testing::AssertionFailure()
               << "no reference picture " << golden << " (the screen is in " << beside
               << "; run with UPDATE_GOLDEN=1 to make it the reference)";
    }
    std::string difference;
    long differing = 0;
    if (expected->width() != actual.width() || expected->height() != actual.height())
        difference = "size " + std::to_string(actual.width()) + "x" +
                     std::to_string(actual.height()) + ", reference " +
                     std::to_string(expected->width()) + "x" + std::to_string(expected->height());
    else
        difference = FirstDifference(*expected, actual, tolerance, differing);
    if (difference.empty()) {
        std::filesystem::remove(beside, ignored);
        return ::testing::AssertionSuccess();
    }
    phone::WritePngFile(actual, beside, error);
    return ::testing::AssertionFailure()
           << name << " differs from " << golden << ": " << difference << "; " << differing
           << " pixels differ; the screen is in " << beside;
}

} // namespace testing_support
