// The channel map table: its rows for each model code, its cells, its
// painting and its height, and a screenshot of a "5-I + 4H" configuration.
#include <gtest/gtest.h>

#include "device/zeq_formats.h"
#include "setwright/SetwrightLookAndFeel.h"
#include "setwright/ZEQChannelMapTable.h"
#include "support/Screens.h"

namespace {

// Only the format and the subwoofer flag are set by hand, and all other fields start at zero. The
// check takes the same object as input and output, so it completes the configuration in place for
// the sixteen-output model.
zeq_speaker_config fiveFourHeights()
{
    zeq_speaker_config c {};
    c.speaker_fmt = 13;
    c.sub = 1;
    zeq_check_speaker_config(&c, &c, ZEQ_MODEL_4096);
    return c;
}

// Writes the table's public fields directly and calls update() last, once model, row count,
// configuration and size are all in place. The width is the sum of the three columns plus 2
// pixels.
void fill(ZEQChannelMapTable& table, int model, int rows, const zeq_speaker_config& config)
{
    table.modelCode = model;
    table.rowCount = rows;
    table.config = config;
    table.setSize(ZEQChannelMapTable::numberWidth + ZEQChannelMapTable::connectorWidth
                      + ZEQChannelMapTable::channelWidth + 2,
                  400);
    table.update();
}

// Whole-channel difference of two colours, at most.
bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    // The channels are bytes, but the subtraction promotes them to int, so 32 - 34 gives -2 and
    // std::abs makes it 2, which still passes. Alpha is not compared.
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
        && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace

TEST(ZEQChannelMapTable, SixteenConnectorsOfTheSixteenOutputModel)
{
    ZEQChannelMapTable table(nullptr);
    EXPECT_EQ(table.modelCode, ZEQ_MODEL_577);
    EXPECT_EQ(table.getNumRows(), 0);
    const zeq_speaker_config config = fiveFourHeights();
    fill(table, ZEQ_MODEL_4096, 16, config);
    EXPECT_EQ(table.getNumRows(), 16);

    // Both arrays are indexed by the zero-based row. Row 13, for instance, is numbered 14, has the
    // connector "RLCH/FLWH" and shows no channel.
    const char* connectors[] = { "FL", "FR", "FC", "RL", "RR", "RLC/RC", "RRC/RCH", "FLW", "FRW", "FLH", "FRH",
                                 "RLH", "RRH", "RLCH/FLWH", "RRCH/FRWH", "SUB" };
    // The channels of "5-I + 4H" with the subwoofer; connectors it does not use stay empty.
    const char* channels[] = { "FL", "FR", "FC", "RL", "RR", "", "", "", "", "FLH", "FRH", "RLH", "RRH", "", "", "SUB" };
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::numberColumn), juce::String(r + 1));
        EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::connectorColumn), connectors[r]) << r;
        EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::channelColumn), channels[r]) << r;
    }

    // Header, sixteen rows and the outline: exactly as tall as its rows.
    auto& list = table.getTable();
    EXPECT_EQ(list.getHeaderHeight(), 21);
    // A list left at the 400 pixels given by fill() could not pass: without the header 379 remain,
    // an odd number, while sixteen rows and two outlines always add up to an even one.
    EXPECT_EQ(list.getHeight(), 21 + 16 * list.getRowHeight() + 2 * list.getOutlineThickness());
    auto& header = list.getHeader();
    ASSERT_EQ(header.getNumColumns(true), 3);
    const int widths[] = { 30, 120, 80 };
    const char* titles[] = { "", "Connector", "Channel" };
    for (int i = 0; i < 3; ++i) {
        const int id = header.getColumnIdOfIndex(i, true);
        EXPECT_EQ(header.getColumnWidth(id), widths[i]);
        EXPECT_EQ(header.getColumnName(id), titles[i]);
    }
}

TEST(ZEQChannelMapTable, OtherModelsGiveEmptyRows)
{
    struct Row
    {
        int model, rows;
    };
    const Row models[] = { { ZEQ_MODEL_1089, 4 }, { ZEQ_MODEL_2113, 8 }, { ZEQ_MODEL_577, 2 } };
    for (const Row& m : models) {
        ZEQChannelMapTable table(nullptr);
        // Two channels are mapped, so the empty cells expected below come from the model code and
        // not from an empty configuration.
        zeq_speaker_config config {};
        config.fl_map = 1;
        config.fr_map = 2;
        fill(table, m.model, m.rows, config);
        EXPECT_EQ(table.getNumRows(), m.rows);
        for (int r = 0; r < m.rows; ++r) {
            EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::numberColumn), juce::String(r + 1));
            EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::connectorColumn), "") << m.model;
            EXPECT_EQ(table.cellText(r, ZEQChannelMapTable::channelColumn), "") << m.model;
        }
    }
}

TEST(ZEQChannelMapTable, CellPainting)
{
    // Declared before the table so that it is destroyed after it; JUCE asserts when a
    // look-and-feel goes away while a component still refers to it.
    SetwrightLookAndFeel laf;
    ZEQChannelMapTable table(nullptr);
    table.setLookAndFeel(&laf);
    fill(table, ZEQ_MODEL_4096, 16, fiveFourHeights());
    const auto image = table.createComponentSnapshot(table.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(image, "setwright_channel_map"));

    // Rows dark; the column lines of columns 1 and 2 white at 0.6 over them.
    const int rowHeight = table.getTable().getRowHeight();
    const int y = 21 + 1 + 5 * rowHeight + 1; // inside row 5, which shows empty channel text
    const juce::Colour dark(0xff222222);
    // White at 0.6 over 34 gives 34 + 0.6 * 221, about 167 in each channel; the tolerance of
    // near() absorbs the rounding.
    const juce::Colour line = dark.overlaidWith(juce::Colours::white.withAlpha(0.6f));
    const int left = table.getTable().getOutlineThickness();
    // Each line is the last pixel of its column: 30 - 1 = 29, then 30 + 120 - 1 = 149. The third
    // column would have its line at 229, which is checked to be dark.
    EXPECT_TRUE(near(image.getPixelAt(left + 29, y), line)) << image.getPixelAt(left + 29, y).toString();
    EXPECT_TRUE(near(image.getPixelAt(left + 149, y), line)) << image.getPixelAt(left + 149, y).toString();
    EXPECT_TRUE(near(image.getPixelAt(left + 28, y), dark));
    EXPECT_TRUE(near(image.getPixelAt(left + 200, y), dark)); // the "Channel" column has no line
    EXPECT_TRUE(near(image.getPixelAt(left + 229, y), dark));
    table.setLookAndFeel(nullptr);
}

TEST(ZEQChannelMapTable, LongTextEndsInAnEllipsis)
{
    ZEQChannelMapTable table(nullptr);
    fill(table, ZEQ_MODEL_4096, 16, fiveFourHeights());
    // The cell is painted at 40 pixels, far less than the column's 120, to force the shortening.
    // The image is 20 pixels wider than the cell and starts transparent, so text that ran over
    // would leave ink there.
    const int width = 40, height = 20, row = 13; // "RLCH/FLWH"
    juce::Image cell(juce::Image::ARGB, width + 20, height, true);
    {
        juce::Graphics g(cell);
        table.paintCell(g, row, ZEQChannelMapTable::connectorColumn, width, height, false);
    }
    juce::Image whole(juce::Image::ARGB, width + 20, height, true);
    {
        juce::Graphics g(whole);
        // The reference is drawn 200 pixels wide with the ellipsis turned off, so the image's edge
        // cuts it but the text itself is never shortened.
        g.setColour(juce::Colours::white);
        g.drawText(table.cellText(row, ZEQChannelMapTable::connectorColumn), 2, 0, 200, height,
                   juce::Justification::centredLeft, false);
    }
    // Nothing of the text beyond its cell; the shortened text differs from the whole one.
    bool differs = false;
    for (int y = 0; y < height; ++y) {
        for (int x = width; x < width + 20; ++x)
            EXPECT_EQ(cell.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
        for (int x = 0; x < width - 2; ++x)
            differs |= cell.getPixelAt(x, y) != whole.getPixelAt(x, y);
    }
    EXPECT_TRUE(differs);
}
