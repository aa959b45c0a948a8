/*
 * Fills and paints the table of output connectors and their channels. The owner sets the model,
 * configuration and row count and then calls update(); no text is stored, since each painted cell
 * asks cellText() for it from those fields. The table's height follows the row count, which is why
 * update() also runs the layout.
 */
#include "setwright/ZEQChannelMapTable.h"

#include <cstdio>
#include <cstring>

#include "device/zeq_formats.h"

namespace {

const juce::Colour rowBackground { 0xff222222 };
const juce::Colour textColour { 0xffffffff };
constexpr float columnLineAlpha = 0.6f;
constexpr int textInset = 2;
constexpr int cellBufferSize = 16;

} // namespace

ZEQChannelMapTable::ZEQChannelMapTable(ZEQDelegate* d) : delegate(d)
{
    table.setModel(this);
    addAndMakeVisible(table);
    auto& header = table.getHeader();
    header.setSize(header.getWidth(), headerHeight);
    table.setHeaderHeight(headerHeight);
    const int flags = juce::TableHeaderComponent::defaultFlags;
    // Minimum and maximum equal the width, so the columns cannot be dragged wider or narrower.
    header.addColumn("", numberColumn, numberWidth, numberWidth, numberWidth, flags);
    header.addColumn("Connector", connectorColumn, connectorWidth, connectorWidth, connectorWidth, flags);
    header.addColumn("Channel", channelColumn, channelWidth, channelWidth, channelWidth, flags);
}

void ZEQChannelMapTable::update()
{
    // updateContent() picks up a new row count; the repaint is needed when the count stays and
    // only the texts change.
    table.updateContent();
    table.repaint();
    resized();
}

juce::String ZEQChannelMapTable::cellText(int row, int columnId) const
{
    // Starts zeroed, so an unknown column gives an empty string.
    char text[cellBufferSize] = {};
    switch (columnId) {
        case numberColumn:
            std::snprintf(text, sizeof text, "%d", row + 1);
            break;
        case connectorColumn:
            zeq_output_name(text, &config, modelCode, (unsigned)row, 0);
            break;
        case channelColumn:
            // The two-output model's channels are the outputs after FL and FR.
            zeq_output_label(text, &config, modelCode, (unsigned)(modelCode == ZEQ_MODEL_577 ? row + 2 : row));
            // An output without a channel shows a blank cell.
            if (std::strcmp(text, "UNUSED") == 0)
                text[0] = '\0';
            break;
        default:
            break;
    }
    return juce::String(text);
}

// The selected flag is ignored, so a selected row looks like the others.
void ZEQChannelMapTable::paintRowBackground(juce::Graphics& g, int, int, int, bool)
{
    g.fillAll(rowBackground);
}

void ZEQChannelMapTable::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour(textColour);
    g.drawText(cellText(row, columnId), textInset, 0, width - 2 * textInset, height,
               juce::Justification::centredLeft, true);
    // A line on the right edge parts the columns; the last one needs none.
    if (columnId == numberColumn || columnId == connectorColumn) {
        g.setColour(textColour.withAlpha(columnLineAlpha));
        g.fillRect(width - 1, 0, 1, height);
    }
}

void ZEQChannelMapTable::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::transparentBlack);
}

void ZEQChannelMapTable::resized()
{
    auto bounds = getLocalBounds();
    // Ends the table below its last row: a header of 21 and four rows of 22 without an outline
    // make 109 pixels.
    bounds.setHeight(table.getHeaderHeight() + rowCount * table.getRowHeight() + 2 * table.getOutlineThickness());
    table.setBounds(bounds);
}
