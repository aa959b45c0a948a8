/*
 * Holds the strips side by side, sends their edits through the delegate and keeps equaliser cells
 * of linked strips equal. The links of each cell are a row of eqLinks, where strips with the same
 * group id belong together, and the ticks in the strips' link lists mirror that row. An edit of a
 * cell is copied to the rest of its group, while a changed tick first updates the row and then the
 * lists on both sides. rebuild() has to come first, since it makes the strips and resets the rows.
 */
#include "setwright/ZEQChannelControlComponent.h"

#include "setwright/ZEQDelegate.h"

ZEQChannelControlComponent::~ZEQChannelControlComponent()
{
    // The last strip goes first, and each takes itself out of this component while it is still
    // whole.
    while (!strips.empty())
        strips.pop_back();
}

void ZEQChannelControlComponent::rebuild(const juce::StringArray& labels, const juce::Array<int>& flags)
{
    while (!strips.empty())
        strips.pop_back();

    // Without a delegate the calibration is all zeros, so the strips get no equaliser cells.
    zeq_calibration calibration = delegate != nullptr ? delegate->getMirror().calibration : zeq_calibration {};
    const int numEq = juce::jlimit(0, (int)ZEQ_NUM_EQ, (int)calibration.num_eq);
    // The shorter list decides: ten labels with eight flags give at most eight strips.
    const int count = juce::jmin(labels.size(), flags.size(), (int)ZEQ_NUM_CHANNELS);
    for (int i = 0; i < count; ++i) {
        auto strip = std::make_unique<ZEQChannelComponent>(labels[i], i, numEq, flags[i]);
        addAndMakeVisible(*strip);
        for (int j = 0; j < numEq; ++j) {
            auto& links = strip->getEQ(j).getLinkMenu();
            // Item ids are the strip index plus 1, because a combo box reserves id 0 for no
            // selection.
            for (int k = 0; k < labels.size() && k < ZEQ_NUM_CHANNELS; ++k)
                links.addItem(labels[k], k + 1);
            links.setItemTicked(i + 1, true, true);
        }
        strip->addListener(this);
        strips.push_back(std::move(strip));
    }
    // An entry equal to its own index means unlinked. Columns without a strip are reset too, as
    // the searches for ids run over the whole row.
    for (int c = 0; c < numEq; ++c)
        for (int k = 0; k < ZEQ_NUM_CHANNELS; ++k)
            eqLinks[c][k] = k;
    // New strips do not change this component's size, so nothing else would lay them out.
    resized();
}

void ZEQChannelControlComponent::eqChanged(int s, int c)
{
    if (delegate == nullptr || s < 0 || s >= numStrips() || c < 0 || c >= ZEQ_NUM_EQ)
        return;
    // The edited strip is sent first, then its group. With a row starting 16, 1, 16, an edit on
    // strip 0 is also shown and sent for strip 2, and strip 1 is left alone.
    const zeq_eq_cell cell = strips[(size_t)s]->getCell(c);
    delegate->sendEQ(cell, s, (unsigned)c);
    const int g = eqLinks[c][s];
    if (g < firstGroupId)
        return;
    for (int k = 0; k < numStrips(); ++k)
        if (k != s && eqLinks[c][k] == g) {
            strips[(size_t)k]->getEQ(c).setCell(cell);
            delegate->sendEQ(cell, k, (unsigned)c);
        }
}

void ZEQChannelControlComponent::tie(int m, int k, int c, bool ticked)
{
    strips[(size_t)k]->getEQ(c).getLinkMenu().setItemTicked(m + 1, ticked, true);
    strips[(size_t)m]->getEQ(c).getLinkMenu().setItemTicked(k + 1, ticked, true);
}

void ZEQChannelControlComponent::untieFromGroup(int k, int g, int c)
{
    // k itself is skipped, so its own item stays ticked.
    for (int m = 0; m < numStrips(); ++m)
        if (m != k && eqLinks[c][m] == g)
            tie(m, k, c, false);
}

void ZEQChannelControlComponent::tieToGroup(int k, int g, int c)
{
    for (int m = 0; m < numStrips(); ++m)
        if (eqLinks[c][m] == g)
            tie(m, k, c, true);
}

// The callback does not say which item was toggled, so it is found by comparing the ticks with the
// row, which still holds the state before the click.
void ZEQChannelControlComponent::eqLinkChanged(int s, int c)
{
    const int n = numStrips();
    if (s < 0 || s >= n || c < 0 || c >= ZEQ_NUM_EQ)
        return;
    auto& list = strips[(size_t)s]->getEQ(c).getLinkMenu();
    int* row = eqLinks[c];
    int g = row[s];

    if (!list.isItemTicked(s + 1)) {
        // Strip s leaves its group; its own item stays ticked.
        row[s] = s;
        list.setItemTicked(s + 1, true, true);
        if (g >= firstGroupId)
            untieFromGroup(s, g, c);
    } else {
        // k is the strip whose tick disagrees with its membership. This relies on one toggle per
        // callback; with several, the last one found would win.
        int k = -1;
        for (int m = 0; m < n; ++m)
            if (m != s && list.isItemTicked(m + 1) != (g >= firstGroupId && row[m] == g))
                k = m;
        if (k >= 0 && list.isItemTicked(k + 1)) {
            // k joins s's group.
            if (g < firstGroupId) {
                // Takes the lowest free id of this row: 17 if another group already has 16.
                g = firstGroupId;
                while (std::find(row, row + ZEQ_NUM_CHANNELS, g) != row + ZEQ_NUM_CHANNELS)
                    ++g;
                row[s] = g;
            }
            const int h = row[k];
            if (h >= firstGroupId) {
                // A strip is in one group at most, so k is taken out of its old group, on both
                // sides, before it joins.
                row[k] = k;
                untieFromGroup(k, h, c);
            }
            row[k] = g;
            tieToGroup(k, g, c);
            // The joining strip takes over the cell of s, not the other way round.
            const zeq_eq_cell cell = strips[(size_t)s]->getCell(c);
            strips[(size_t)k]->getEQ(c).setCell(cell);
            if (delegate != nullptr)
                delegate->sendEQ(cell, k, (unsigned)c);
        } else if (k >= 0) {
            // k leaves s's group.
            row[k] = k;
            untieFromGroup(k, g, c);
        }
    }

    // A group left with one member dissolves.
    for (int m = 0; m < ZEQ_NUM_CHANNELS; ++m) {
        // Example: 16, 1, 16 becomes 16, 1, 2 when strip 2 leaves; id 16 is then left once, and
        // strip 0 gets its own index back. Its ticks were already cleared by the untying.
        const int id = row[m];
        if (id < firstGroupId)
            continue;
        if (std::count(row, row + ZEQ_NUM_CHANNELS, id) == 1)
            row[m] = m;
    }
}

void ZEQChannelControlComponent::channelChanged(int s)
{
    if (delegate == nullptr || s < 0 || s >= numStrips())
        return;
    auto& strip = *strips[(size_t)s];
    int size = 0;
    if (auto* menu = strip.getSizeMenu()) {
        const int id = menu->getSelectedId();
        // Item ids 1, 2 and 3 stand for sizes 0, 1 and 2; no selection or no list gives 0.
        size = id == 2 ? 1 : id == 3 ? 2 : 0;
    }
    // The strip's values go out together, whichever of them changed.
    delegate->sendOutput(s, (float)strip.getGainSlider().getValue(), (float)strip.getDelaySlider().getValue(),
                         strip.getPolarityButton().getToggleState() ? 1 : 0, size);
}

void ZEQChannelControlComponent::resized()
{
    const int n = (int)strips.size();
    for (int i = 0; i < n; ++i) {
        strips[(size_t)i]->setBounds(stripWidth * i, 0, stripWidth, getHeight());
        // The last strip has no neighbour to be separated from.
        strips[(size_t)i]->setSeparator(i < n - 1);
    }
}
