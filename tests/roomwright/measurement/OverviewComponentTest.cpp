// The Overview view against the real controller: its controls, the lists
// built from the selection, what each control changes and when the curves
// follow, and its screenshot with pixel probes.
#include "roomwright/measurement/OverviewComponent.h"

#include "ViewFixture.h"

#include <string>
#include <utility>

namespace
{
using OverviewTest = ViewTest;
using Items = std::vector<std::pair<int, std::string>>;

// Pairs each id with its text in list order, so one comparison pins the numbering as well as the
// order. Ids can have gaps: with position 2 left out, "M3" still has id 3.
Items itemsOf(const juce::ComboBox& box)
{
    Items out;
    for (int i = 0; i < box.getNumItems(); ++i)
        out.emplace_back(box.getItemId(i), box.getItemText(i).toStdString());
    return out;
}

// Names in curve index order; a curve without a name comes out as an empty string and still takes
// its place in the comparison.
std::vector<std::string> curveNames(const OverviewComponent& view)
{
    std::vector<std::string> out;
    for (int i = 0; i < view.getNumCurves(); ++i)
        out.push_back(view.getCurve(i).name.toStdString());
    return out;
}

TEST_F(OverviewTest, ControlsInOrderWithTheirBounds)
{
    OverviewComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 500));
    // Rows follow construction order, and the plot must come after them as the last child. The
    // text column is compared for labels and toggles only, so the combo boxes leave it empty.
    expectControls(view,
                   {
                       {"mic label", "Microphone", {8, 4, 96, 24}},
                       {"mic combo box", "", {108, 4, 316, 24}},
                       {"speaker mean toggle button", "Mean", {108, 31, 88, 20}},
                       {"mean", "", {540, 4, 120, 24}},
                       {"mean", "Mean Type", {456, 4, 80, 24}},
                       {"phantom center toggle button", "Sum", {108, 51, 256, 20}},
                       {"show label", "Show", {8, 31, 96, 24}},
                       {"show equalizer label", "Show Equalizer", {432, 30, 104, 24}},
                       {"show equalizer", "", {540, 32, 120, 24}},
                   },
                   view.getGraph());
    EXPECT_EQ(view.getGraph()->eqMode, 0);
    auto* mic = pagedriver::find<juce::ComboBox>(view, "mic combo box");
    EXPECT_EQ(mic->getTooltip(), "Microphone Position to show");
    auto* meanType = pagedriver::find<juce::ComboBox>(view, "mean");
    // The id is the stored mean_type plus one, because JUCE reserves id 0 for "nothing selected":
    // mean_type 3 is id 4, "Amplitude Sum".
    EXPECT_EQ(itemsOf(*meanType), (Items {{1, "Power"}, {2, "Power Sum"}, {3, "Amplitude"}, {4, "Amplitude Sum"},
                                         {5, "Maximum"}, {6, "Minimum"}}));
}

TEST_F(OverviewTest, ListsFollowTheSelection)
{
    measure(room(3, 3));
    // Bit i stands for index i: 0b101 keeps positions 0 and 2, and 0b110 below keeps loudspeakers
    // 1 and 2.
    delegate.project.display.mic_include = 0b101;
    delegate.project.display.spk_include = 0b110;
    // Zero-based. In the equaliser list "None" takes id 1, so loudspeaker i has id i + 2 and index
    // 2 is selected as id 4.
    delegate.project.display.spk_select = 2;
    delegate.project.overview.mic = 2;
    delegate.project.overview.eq_show = 1;
    delegate.project.overview.mean_type = 3;
    delegate.project.overview.mean = 1;
    std::snprintf(delegate.project.measurement.names_spk[1], kNameSize, "Front Right");
    OverviewComponent view(&delegate);
    // The settings above went into the working copy only, so the lists and selections checked
    // below come from delegate.project, not currentProject.
    view.update();

    auto* mic = pagedriver::find<juce::ComboBox>(view, "mic combo box");
    EXPECT_EQ(itemsOf(*mic), (Items {{1, "M1"}, {3, "M3"}, {4, "Mean"}}));
    EXPECT_EQ(mic->getSelectedId(), 3);
    auto* eq = pagedriver::find<juce::ComboBox>(view, "show equalizer");
    EXPECT_EQ(itemsOf(*eq), (Items {{1, "None"}, {3, "Front Right"}, {4, "S3"}}));
    EXPECT_EQ(eq->getSelectedId(), 4);
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(view, "mean")->getText(), "Amplitude Sum");
    EXPECT_TRUE(pagedriver::find<juce::ToggleButton>(view, "speaker mean toggle button")->getToggleState());
    EXPECT_FALSE(pagedriver::find<juce::ToggleButton>(view, "phantom center toggle button")->getToggleState());

    // A loudspeaker outside the list leaves the box without a selection; a
    // nameless position has no item.
    delegate.project.display.spk_select = 0;
    delegate.project.measurement.names_mic[2][0] = 0;
    view.update();
    // Loudspeaker 0 would be id 2, which the mask 0b110 leaves out of the list.
    EXPECT_EQ(eq->getSelectedId(), 0);
    EXPECT_EQ(eq->getText(), "");
    // The mask still includes position 2, but its empty name drops the item. "Mean" keeps id 4,
    // because that is the number of positions plus one and not the number of items shown.
    EXPECT_EQ(itemsOf(*mic), (Items {{1, "M1"}, {4, "Mean"}}));
    EXPECT_TRUE(listener.changes.empty()); // update notifies nobody
}

TEST_F(OverviewTest, NoneAppliesTheDisplayStateAndKeepsTheLoudspeaker)
{
    measure(room(3, 1));
    delegate.project.display.spk_select = 1;
    delegate.project.overview.eq_show = 1;
    // Both copies start with loudspeaker 1 and the equaliser shown, so a difference found later is
    // the work of the choice.
    currentProject = delegate.project;
    OverviewComponent view(&delegate);
    view.update();
    // Cleared after update() and before the choice, so that a flag found set below was raised by
    // choosing "None".
    delegate.recomputeDetail = false;
    delegate.recomputeWaterfall = false;
    listener.changes.clear();

    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "show equalizer"), 1);
    EXPECT_EQ(currentProject.overview.eq_show, 0);
    EXPECT_EQ(delegate.project.display.spk_select, 1);
    EXPECT_EQ(currentProject.display.spk_select, 1);
    // The display state went through its setter: every view is marked.
    EXPECT_TRUE(delegate.recomputeDetail);
    EXPECT_TRUE(delegate.recomputeWaterfall);
    // The whole vector is compared, so an extra, missing or reordered broadcast fails here.
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer,
                                                    MEZDelegate::ChangeDisplay}));
    // No update() lies between the choice and this check: the choice itself must have fetched
    // curves without the equaliser.
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"S1", "S2", "S3"}));
}

TEST_F(OverviewTest, ChoosingALoudspeakerMakesItTheEqualiserChannel)
{
    measure(room(3, 2));
    // Gives loudspeaker index 2 a bell in both mixer copies and turns apply_eq on, which measure()
    // had switched off.
    addBell(2, 2000.0f);
    OverviewComponent view(&delegate);
    view.update();

    // Id 4 is loudspeaker index 2, after "None" with id 1.
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "show equalizer"), 4);
    EXPECT_EQ(delegate.project.display.spk_select, 2);
    EXPECT_EQ(currentProject.display.spk_select, 2);
    EXPECT_EQ(currentProject.overview.eq_show, 1);
    EXPECT_EQ(currentProject.display.eq_select, -1);
    // The curves came with the choice.
    EXPECT_EQ(curveNames(view), (std::vector<std::string> {"", "EQ S3", "S1", "S2", "S3"}));

    // The position: the second one, then the mean over both.
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "mic combo box"), 2);
    EXPECT_EQ(currentProject.overview.mic, 1);
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "mic combo box"), 3);
    // The mean is stored as the index one past the last position: with two positions, id 3 becomes
    // 2.
    EXPECT_EQ(currentProject.overview.mic, 2);
    // Another position changes the data but not the set: two equaliser curves and three
    // loudspeakers remain.
    EXPECT_EQ(view.getNumCurves(), 5);
}

TEST_F(OverviewTest, TogglesApplyOnceAndLeaveTheCurvesToTheRefresh)
{
    measure(room(3, 1));
    OverviewComponent view(&delegate);
    view.update();
    ASSERT_EQ(curveNames(view), (std::vector<std::string> {"S1", "S2", "S3"}));

    // The rows build on each other in one view. The mean stays on when the sum is switched on, so
    // the second row expects both, with the sum placed before the mean.
    const struct
    {
        const char* toggle;
        std::vector<std::string> after;
    } cases[] = {
        {"speaker mean toggle button", {"S1", "S2", "S3", "Power Mean"}},
        {"phantom center toggle button", {"S1", "S2", "S3", "Sum", "Power Mean"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle);
        listener.changes.clear();
        const int before = view.getNumCurves();
        pagedriver::click(*pagedriver::find<juce::ToggleButton>(view, c.toggle));
        EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
        EXPECT_EQ(view.getNumCurves(), before); // no hand-over of its own
        EXPECT_TRUE(delegate.recomputeOverview);
        view.update(); // as the host does on ChangeDisplay
        EXPECT_EQ(curveNames(view), c.after);
    }
    EXPECT_EQ(currentProject.overview.mean, 1);
    EXPECT_EQ(currentProject.overview.phantom, 1);
    // Index 4 is the mean: loudspeakers take 0 to 2 and the sum takes 3.
    EXPECT_EQ(view.getCurve(4).kind, 3);
    // The mean type box reads "Power" while the curve is "Power Mean"; a
    // choice in it brings its curve at once.
    auto* meanType = pagedriver::find<juce::ComboBox>(view, "mean");
    EXPECT_EQ(meanType->getText(), "Power");
    pagedriver::choose(dialogs, *meanType, 4);
    EXPECT_EQ(currentProject.overview.mean_type, 3);
    EXPECT_EQ(view.getCurve(4).name, "Amplitude Sum");
    EXPECT_EQ(view.getCurve(3).name.upToFirstOccurrenceOf(",", false, false), "Sum");
    // The figure after the prefix depends on the measurement, so only the fixed part is compared.
    EXPECT_TRUE(view.getCurve(3).name.startsWith("Sum, Corr = "));
}

TEST_F(OverviewTest, ScreenshotWithGridAndMean)
{
    measure(room(4, 2));
    OverviewSettings& ov = delegate.project.overview;
    // The frame check counts the yellow pixels of a mean curve, so it would fail with the mean
    // switched off.
    ov.mean = 1;
    ov.phantom = 1;
    currentProject = delegate.project;
    OverviewComponent view(&delegate);
    // The frame check probes a pixel at x = 700, beyond the 600 pixels of width the view starts
    // with.
    view.setSize(1000, 600);
    view.update();
    // Four loudspeakers, the sum and the mean.
    ASSERT_EQ(view.getNumCurves(), 6);
    const juce::Image image = showAndSave(view, "overview");

    // Half-transparent yellow over the grey 0x33 gives about 0x99 in red and green and 0x19 in
    // blue, which is the colour counted there.
    expectFrameDrawing(*view.getGraph(), image);
}
} // namespace
