// The position preset pictures: the table's headings stand apart.
#include "roomwright/measurement/PositionPresetPicture.h"

#include "support/Screens.h"

#include <gtest/gtest.h>

namespace
{
// Groups of ink columns (text darker than the table lines) in the rows
// y0..y1 of x0..x1, split where at least `gap` columns hold no ink.
int inkGroups(const juce::Image& image, int x0, int x1, int y0, int y1, int gap)
{
    int groups = 0, blank = gap;
    for (int x = x0; x < x1; ++x) {
        bool ink = false;
        for (int y = y0; y < y1 && !ink; ++y)
            ink = image.getPixelAt(x, y).getBrightness() < 0.3f;
        if (ink && blank >= gap)
            ++groups;
        blank = ink ? 0 : blank + 1;
    }
    return groups;
}
} // namespace

// "Point", "Label" and "Description" are three words, never "LabelDescription".
TEST(PositionPresetPicture, TheHeadingsStandApart)
{
    for (int preset : {1, 2}) { // the closed rooms: the table starts at x = height
        SCOPED_TRACE(preset);
        const juce::Image image = PositionPresetPicture::render(preset);
        ASSERT_TRUE(image.isValid());
        EXPECT_TRUE(screens::save(image, "position-preset-" + juce::String(preset)));
        const float h = (float)image.getHeight();
        const float margin = h * 0.06f;
        const float rowH = (h - 2.0f * margin) / 13.0f;
        // A blank of a third of a row is wider than any gap inside a word.
        EXPECT_EQ(inkGroups(image, (int)h, image.getWidth(), (int)margin + 2, (int)(margin + rowH) - 2,
                            (int)(rowH / 3.0f)),
                  3);
    }
}
