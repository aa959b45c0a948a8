// The Detail view against the real controller: its controls, the position
// list ticked from the settings, the refused empty selection, positions that
// left the selection, the loudspeaker and equaliser choices, and its
// screenshot with pixel probes.
#include "roomwright/measurement/DetailComponent.h"

#include "ui/MultiselectComboBox.h"

#include "ViewFixture.h"

#include <string>
#include <tuple>

namespace
{
using DetailTest = ViewTest;
// id, text, ticked
using ListItems = std::vector<std::tuple<int, std::string, bool>>;

// Rows are walked by index, but ticks are asked for by id. The two differ as soon as a position is
// left out and the ids have a gap.
ListItems itemsOf(const MultiselectComboBox& list)
{
    ListItems out;
    for (int i = 0; i < list.getNumItems(); ++i) {
        const int id = list.getItemId(i);
        out.emplace_back(id, list.getItemText(i).toStdString(), list.isItemTicked(id));
    }
    return out;
}

// Gives the names in the order of the curves, unnamed ones included as empty strings, so a
// comparison checks count, order and names in one go.
std::vector<std::string> curveNames(const DetailComponent& view)
{
    std::vector<std::string> out;
    for (int i = 0; i < view.getNumCurves(); ++i)
        out.push_back(view.getCurve(i).name.toStdString());
    return out;
}

// The lookup is not checked for a missing control, so the name has to match exactly.
MultiselectComboBox& micList(DetailComponent& view)
{
    return *pagedriver::find<MultiselectComboBox>(view, "mic combo box (multiselect)");
}

// Opens the list's menu and chooses an item, as the user does.
void chooseInDetailList(ScriptedDialogs& dialogs, MultiselectComboBox& list, int id)
{
    dialogs.expectMenu(id);
    list.showPopup();
    pagedriver::settle();
    pagedriver::settle();
}

// The microphone label comes first in the order although it sits in the lower row, at y 32 against
// 4 for the loudspeaker. Order and position are thus separate things to keep.
TEST_F(DetailTest, ControlsInOrderWithTheirBounds)
{
    DetailComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 500));
    expectControls(view,
                   {
                       {"mic label", "Microphones", {8, 32, 96, 24}},
                       {"speaker label", "Loudspeaker", {8, 4, 96, 24}},
                       {"speaker combo box", "", {108, 4, 316, 24}},
                       {"mic combo box (multiselect)", "", {108, 32, 316, 24}},
                       {"show eq toggle button", "Equalizer", {540, 4, 80, 24}},
                       {"show label", "Show", {456, 4, 80, 24}},
                   },
                   view.getGraph());
    EXPECT_EQ(view.getGraph()->eqMode, 1);
    // An empty selection is ruled out here, and UntickingTheLastTickIsRefused shows the effect.
    EXPECT_FALSE(micList(view).allowEmptySelection);
}

TEST_F(DetailTest, ThePositionListIsTickedFromTheSettings)
{
    measure(room(2, 4));
    // Bits 0 and 2 stand for M1 and M3. The mean is not part of this mask but has a flag of its
    // own.
    delegate.project.detail.mic_plot = 0b0101;
    delegate.project.detail.mic_mean_plot = 0;
    delegate.project.display.spk_select = 1;
    currentProject = delegate.project;
    delegate.setDetailView(delegate.project.detail);
    DetailComponent view(&delegate);
    view.update();
    // The mean follows the positions, so with four of them its id is 5.
    EXPECT_EQ(itemsOf(micList(view)), (ListItems {{1, "M1", true}, {2, "M2", false}, {3, "M3", true},
                                                  {4, "M4", false}, {5, "Mean", false}}));
    EXPECT_EQ(micList(view).getText(), "M1, M3");
    auto* speaker = pagedriver::find<juce::ComboBox>(view, "speaker combo box");
    EXPECT_EQ(speaker->getNumItems(), 2);
    // The stored loudspeaker counts from 0 and the item ids from 1, so the setting 1 selects id 2,
    // "S2".
    EXPECT_EQ(speaker->getSelectedId(), 2);
    EXPECT_EQ(speaker->getText(), "S2");
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"M1", "M3"}));
    EXPECT_TRUE(listener.changes.size() == 1); // the setter's own broadcast only
}

TEST_F(DetailTest, UntickingTheLastTickIsRefused)
{
    measure(room(1, 3));
    delegate.project.detail.mic_plot = 0b010;
    delegate.project.detail.mic_mean_plot = 0;
    currentProject = delegate.project;
    DetailComponent view(&delegate);
    view.update();
    // Taken after update(), so the comparison below isolates what the refused choice does from
    // anything update() may have changed.
    const DetailSettings before = currentProject.detail;
    listener.changes.clear();

    chooseInDetailList(dialogs, micList(view), 2);
    // The refusal has to leave everything alone: the tick, both copies of the settings and the
    // listeners.
    EXPECT_TRUE(micList(view).isItemTicked(2));
    EXPECT_EQ(currentProject.detail.mic_plot, before.mic_plot);
    EXPECT_EQ(delegate.project.detail.mic_plot, before.mic_plot);
    EXPECT_TRUE(listener.changes.empty());

    // Ticking the mean first makes the position free to go.
    chooseInDetailList(dialogs, micList(view), 4);
    // The mean counts as a selection too. Once it is ticked, M2 is no longer the last tick, and
    // its mask may drop to 0.
    EXPECT_EQ(currentProject.detail.mic_mean_plot, 1);
    chooseInDetailList(dialogs, micList(view), 2);
    EXPECT_EQ(currentProject.detail.mic_plot, 0u);
    // The test calls no update() after the choice, so the curves have to follow the list by
    // themselves.
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"Mic Power Mean"}));
    EXPECT_EQ(view.getCurve(0).kind, 3);
}

TEST_F(DetailTest, APositionOutOfTheSelectionLosesItsBitAtTheNextChange)
{
    measure(room(1, 4));
    // Position 3 is still set in the plot mask, 0111, but is not offered, so the list shows only
    // M1 and M2 ticked.
    delegate.project.display.mic_include = 0b1011; // position 3 (bit 2) left out
    delegate.project.detail.mic_plot = 0b0111;
    currentProject = delegate.project;
    DetailComponent view(&delegate);
    view.update();
    EXPECT_EQ(itemsOf(micList(view)),
              (ListItems {{1, "M1", true}, {2, "M2", true}, {4, "M4", false}, {5, "Mean", false}}));

    chooseInDetailList(dialogs, micList(view), 4);
    // The new mask is built from the ticks in the list and not by adding a bit to the old one: M1,
    // M2 and M4 give 1011, while adding bit 3 to 0111 would have kept the position that is no
    // longer offered.
    EXPECT_EQ(delegate.project.detail.mic_plot, 0b1011u);
    EXPECT_EQ(currentProject.detail.mic_plot, 0b1011u);
    EXPECT_EQ(count(MEZDelegate::ChangeDisplay), 1);
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"M1", "M2", "M4"}));
}

TEST_F(DetailTest, LoudspeakerAndEqualiserChoices)
{
    measure(room(3, 2));
    addBell(2, 300.0f);
    delegate.project.detail.mic_plot = 0b01;
    currentProject = delegate.project;
    DetailComponent view(&delegate);
    view.update();

    // Item id 3 is the loudspeaker with index 2, the value expected in both copies.
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "speaker combo box"), 3);
    EXPECT_EQ(currentProject.display.spk_select, 2);
    EXPECT_EQ(delegate.project.display.spk_select, 2);
    EXPECT_EQ(count(MEZDelegate::ChangeMixer), 1); // through the display state's setter

    pagedriver::click(*pagedriver::find<juce::ToggleButton>(view, "show eq toggle button"));
    EXPECT_EQ(currentProject.detail.eq_plot, 1);
    // The two equaliser curves come before the measured ones, and the first of them has no name.
    // Switching them on therefore moves M1 from index 0 to index 2.
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"", "EQ", "M1"}));
    EXPECT_EQ(view.getCurve(0).kind, 2);
    EXPECT_EQ(view.getCurve(1).kind, 1);
    EXPECT_EQ(view.getCurve(1).colour.getARGB(), 0x800000ffu);
    // M1 keeps the first colour although it is now third in the list, so the equaliser curves do
    // not use up palette entries.
    EXPECT_EQ(view.getCurve(2).colour.getARGB(), 0xffffffffu); // the first ordinary curve
    // The time axis of this view is not involved: the plot ends at the x value of the last point
    // of the "EQ" curve.
    EXPECT_DOUBLE_EQ(view.getGraph()->xMax, view.getCurve(1).x[view.getCurve(1).numPoints - 1]);
}

TEST_F(DetailTest, ScreenshotWithGridAndMean)
{
    measure(room(2, 4));
    delegate.project.detail.mic_plot = 0b1111;
    delegate.project.detail.mic_mean_plot = 1;
    currentProject = delegate.project;
    delegate.setDetailView(delegate.project.detail);
    DetailComponent view(&delegate);
    // The size is set before update(), so that the plot is prepared for the same size in which the
    // image is taken.
    view.setSize(1000, 600);
    view.update();
    // Four positions and the mean make five curves. The picture is worth checking only if all of
    // them are there.
    ASSERT_EQ(view.getNumCurves(), 5);
    const juce::Image image = showAndSave(view, "detail");

    expectFrameDrawing(*view.getGraph(), image);
}
} // namespace
