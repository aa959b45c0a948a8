// Smoothing choices and the decimation of long time curves.
#include "roomwright/controller/CurveShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace curveShaping;

// Choices 6 and -1 lie outside 0 to 5 and must give the same pair as choice 0, width 1 and
// resolution 12.
TEST(CurveShaping, SmoothingChoices)
{
    struct Case
    {
        int choice;
        float width, resolution;
    };
    const Case cases[] = {{0, 1, 12},   {1, 3, 12},     {2, 6, 18}, {3, 12, 24},
                          {4, 18, 36}, {5, 100, 200}, {6, 1, 12}, {-1, 1, 12}};
    for (const Case& c : cases) {
        const Smoothing s = smoothingOf(c.choice);
        EXPECT_EQ(s.width, c.width) << c.choice;
        EXPECT_EQ(s.resolution, c.resolution) << c.choice;
    }
}

TEST(CurveShaping, LongCurvesKeepTheLargestMagnitudeOfEachGroup)
{
    struct Case
    {
        int points, kept;
    };
    // R = points / 1000 whole: above 1 the curve shrinks to points / R.
    for (const Case& c : {Case {48000, 1000}, Case {1999, 1999}, Case {2000, 1000}, Case {2999, 1499}}) {
        std::vector<float> curve((size_t)c.points);
        // Every seventh point is negative and the rest are 0.5, so comparing signed values would
        // keep the wrong point: of points 2 and 3 (0.5 and -3) the group must keep -3, sign
        // included.
        for (int i = 0; i < c.points; ++i)
            curve[(size_t)i] = (i % 7 == 3) ? -(float)i : 0.5f;
        // The curve is decimated in place, so the expected values need a copy taken beforehand.
        const std::vector<float> before = curve;
        ASSERT_EQ(decimate(curve.data(), c.points), c.kept) << c.points;
        // Whole division gives the group size: 48000 / 1000 = 48, 1999 / 1999 = 1, and 2999 / 1499
        // = 2, where point 2998 falls in no group.
        const int g = c.points / c.kept;
        for (int k = 0; k < c.kept; ++k) {
            float want = before[(size_t)k * g];
            for (int j = 1; j < g; ++j)
                if (std::fabs(before[(size_t)(k * g + j)]) > std::fabs(want))
                    want = before[(size_t)(k * g + j)];
            ASSERT_EQ(curve[(size_t)k], want) << c.points << " point " << k;
        }
    }
}
