// Which channel of the loudspeaker configuration each output connector
// carries: a read-only table on the Misc page.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/zeq_settings.h"

class ZEQDelegate;

class ZEQChannelMapTable : public juce::Component, public juce::TableListBoxModel
{
public:
    enum ColumnIds { numberColumn = 1, connectorColumn = 2, channelColumn = 3 };

    static constexpr int headerHeight = 21;
    static constexpr int numberWidth = 30;
    static constexpr int connectorWidth = 120;
    static constexpr int channelWidth = 80;

    explicit ZEQChannelMapTable(ZEQDelegate* delegate);

    // The Misc page sets these, then calls update().
    int modelCode = ZEQ_MODEL_577;
    zeq_speaker_config config {};
    int rowCount = 0;
    // Reloads the rows, repaints and lays the table out again.
    void update();

    // The text of a cell, as painted.
    juce::String cellText(int row, int columnId) const;

    int getNumRows() override { return rowCount; }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TableListBox& getTable() { return table; }

private:
    ZEQDelegate* delegate;
    juce::TableListBox table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQChannelMapTable)
};
