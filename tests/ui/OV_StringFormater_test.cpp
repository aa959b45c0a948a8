#include "ui/OV_StringFormater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Case
{
    const char* format;
    float scale;
    float value;
    const char* expected; // as C's printf writes it
};

TEST(OV_StringFormater, FormatsScaledValueOrNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "%7.0f [Hz]", 1000.0f, 0.5f, "    500 [Hz]" },
        { "%+5.1f [dB]", 1.0f, -3.25f, " -3.2 [dB]" }, // -3.25 is exact: printf rounds the half to even
        { "%7.1f [ms]", 1.0f, 12.34f, "   12.3 [ms]" },
        // The product is taken in single precision: 0.1f * 3 rounds to 0.3000000119f, not 0.3000000045.
        { "%.10f", 3.0f, 0.1f, "0.3000000119" },
        { "%7.0f [Hz]", 1000.0f, std::nanf(""), "" },
        { "%7.0f [Hz]", 1000.0f, inf, "" },
        { "%7.0f [Hz]", 1000.0f, -inf, "" },
        // Finiteness is judged before scaling: a finite value whose product overflows is still formatted.
        { "%f", 1.0e30f, 1.0e30f, "inf" },
    };
    for (const auto& c : cases)
    {
        const OV_StringFormater f(c.format, c.scale);
        EXPECT_EQ(f.format(c.value), juce::String(c.expected)) << c.format << " " << c.value;
    }
}

TEST(OV_StringFormater, CopyHoldsItsOwnFields)
{
    auto original = std::make_unique<OV_StringFormater>("%7.0f [Hz]", 1000.0f);
    const OV_StringFormater copy(*original);
    original->formatString = "%f";
    original->scale = 2.0f;
    original.reset();
    EXPECT_EQ(copy.format(0.5f), "    500 [Hz]");
}

} // namespace
