// The analysis view host against the real controller: its tabs and their
// colours, which change codes refresh the current view, the tab change's
// broadcast, its removal from the listeners, and the PNG export through the
// scripted file chooser (read back by JUCE and by a Python oracle), with an
// atomic replacement and a reported failure.
#include "roomwright/measurement/DisplayComponent.h"

#include "roomwright/measurement/ClarityComponent.h"
#include "roomwright/measurement/WaterfallComponent.h"
#include "support/PythonOracle.h"
#include "support/WithoutPermissionOverride.h"

#include "ViewFixture.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using DisplayTest = ViewTest;

const char* const exportTitle = "Save graph image as...";

// The host sized so that its views' plots are 592 x 312 pixels.
constexpr int hostWidth = 600, hostHeight = 30 + 312 + 96;

std::vector<double> pngHeader(const juce::File& file)
{
    return oracleNumbers(runPythonOracle("tests/roomwright/measurement/png_header.py",
                                         "'" + file.getFullPathName().toStdString() + "'"));
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block));
    return block;
}

class ExportTest : public DisplayTest
{
protected:
    ExportTest()
    {
        folder = juce::File::createTempFile("export");
        folder.createDirectory();
    }
    ~ExportTest() override
    {
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
    }

    juce::File folder;
};

TEST_F(DisplayTest, SixTabsTheFirstCurrent)
{
    DisplayComponent host(&delegate);
    EXPECT_EQ(host.getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
    EXPECT_EQ(host.getTabBarDepth(), 30);
    EXPECT_EQ(host.getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    const juce::StringArray names {"Overview", "Detail", "Decay", "Time Domain", "Clarity", "Distortion"};
    EXPECT_EQ(host.getTabNames(), names);
    ASSERT_EQ(host.getNumTabs(), 6);
    EXPECT_EQ(host.getCurrentTabIndex(), 0);
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(host.getTabContentComponent(t), host.getView(t));
        EXPECT_EQ(host.getTabBackgroundColour(t).getARGB(), t == 0 ? 0xff63a8ffu : 0xffffffffu);
    }
    EXPECT_NE(dynamic_cast<ClarityComponent*>(host.getView(DisplayComponent::ClarityTab)), nullptr);
    EXPECT_NE(dynamic_cast<WaterfallComponent*>(host.getView(DisplayComponent::DecayTab)), nullptr);
    // Making tab 0 current ran the tab change once.
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
}

TEST_F(DisplayTest, SwitchingToDecayColoursUpdatesAndBroadcastsOnce)
{
    measure(room(2, 1));
    DisplayComponent host(&delegate);
    delegate.recomputeWaterfall = true;
    listener.changes.clear();

    host.setCurrentTabIndex(DisplayComponent::DecayTab);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(host.getTabBackgroundColour(t).getARGB(), t == 2 ? 0xff63a8ffu : 0xffffffffu) << t;
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    EXPECT_FALSE(delegate.recomputeWaterfall);
    EXPECT_GT(host.getView(DisplayComponent::DecayTab)->getNumCurves(), 0);
    EXPECT_EQ(host.getCurrentContentComponent(), host.getView(DisplayComponent::DecayTab));
}

// Only display, equaliser and playback changes refresh the current view.
TEST_F(DisplayTest, WhichChangesRefresh)
{
    measure(room(2, 1));
    DisplayComponent host(&delegate);
    const struct
    {
        int change;
        bool refreshes;
    } cases[] = {
        {MEZDelegate::ChangePresetList, false},          {MEZDelegate::ChangeDisplay, true},
        {MEZDelegate::ChangeMixer, false},               {MEZDelegate::ChangeEQ, true},
        {MEZDelegate::ChangeMeasurementSettings, false}, {MEZDelegate::ChangeChannelLayout, false},
        {MEZDelegate::ChangeDisplayTab, false},          {MEZDelegate::ChangeNoiseStarted, true},
        {MEZDelegate::ChangeNoiseStopped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        delegate.recomputeOverview = true;
        delegate.callListeners(c.change);
        EXPECT_EQ(delegate.recomputeOverview, !c.refreshes);
    }
}

TEST_F(DisplayTest, ADestroyedHostIsNotCalled)
{
    measure(room(1, 1));
    auto host = std::make_unique<DisplayComponent>(&delegate);
    listener.changes.clear();
    host.reset();
    EXPECT_TRUE(listener.changes.empty()); // going away broadcasts nothing
    // A host still registered would be used after its deletion here.
    delegate.recomputeOverview = true;
    delegate.callListeners(MEZDelegate::ChangeDisplay);
    EXPECT_TRUE(delegate.recomputeOverview);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
}

// The plot at four times its size, white behind the curves, written through
// the chooser that starts in the last data folder; the folder is stored.
TEST_F(ExportTest, APlotOf592By312WritesA2368By1248Png)
{
    measure(room(3, 1));
    DisplayComponent host(&delegate);
    host.setSize(hostWidth, hostHeight);
    const GraphDisplay& plot = *host.getView(0)->getGraph();
    ASSERT_EQ(plot.getWidth(), 592);
    ASSERT_EQ(plot.getHeight(), 312);
    ASSERT_GT(host.getView(0)->getNumCurves(), 0);
    const juce::File startFolder = services.getPreferences().getLastDataFileDirectory();
    const juce::File target = screens::folder().getChildFile("export_overview.png");
    target.deleteFile();

    dialogs.expectFile(exportTitle, target);
    host.saveGraphImage();
    const auto request = dialogs.last();
    EXPECT_EQ(request.kind, ScriptedDialogs::Kind::file);
    EXPECT_EQ(request.file.pattern, "*.png");
    EXPECT_EQ(request.file.kind, FileRequest::Kind::save);
    EXPECT_TRUE(request.file.warnAboutOverwriting);
    EXPECT_EQ(request.file.start, startFolder);
    EXPECT_EQ(services.getPreferences().getLastDataFileDirectory(), target.getParentDirectory());
    EXPECT_FALSE(plot.whiteBackground);

    const juce::Image image = juce::ImageFileFormat::loadFrom(target);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 2368);
    EXPECT_EQ(image.getHeight(), 1248);
    for (auto p : {juce::Point<int>(0, 0), juce::Point<int>(2367, 0), juce::Point<int>(0, 1247),
                   juce::Point<int>(2367, 1247)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getARGB(), 0xffffffffu) << p.toString();
    // The first loudspeaker's white curve is drawn black.
    EXPECT_TRUE(screens::hasColour(image, juce::Colours::black));

    const std::vector<double> header = pngHeader(target);
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], 2368.0);
    EXPECT_EQ(header[1], 1248.0);
    EXPECT_EQ(header[4], 1.0); // ends with its IEND chunk
    EXPECT_EQ(header[5], (double)target.getSize());
}

TEST_F(ExportTest, ReplacingALargerFileLeavesNoTail)
{
    measure(room(2, 1));
    DisplayComponent host(&delegate);
    host.setSize(hostWidth, hostHeight);
    const juce::File target = folder.getChildFile("graph.png");
    juce::MemoryBlock old;
    old.setSize(8 * 1024 * 1024, true);
    ASSERT_TRUE(target.replaceWithData(old.getData(), old.getSize()));

    dialogs.expectFile(exportTitle, target);
    host.saveGraphImage();
    const std::vector<double> header = pngHeader(target);
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], 2368.0);
    EXPECT_EQ(header[4], 1.0);
    EXPECT_LT(target.getSize(), (juce::int64)old.getSize());
    EXPECT_EQ(header[5], (double)target.getSize());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1); // no temporary left
}

// A folder the image cannot be written into: the user is told, the old
// file stays as it was, and the plot is back to its normal look.
TEST_F(ExportTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    measure(room(1, 1));
    DisplayComponent host(&delegate);
    host.setSize(hostWidth, hostHeight);
    const juce::File target = folder.getChildFile("graph.png");
    const char oldContent[] = "an older image that must survive";
    ASSERT_TRUE(target.replaceWithData(oldContent, sizeof oldContent));
    ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), 0444), 0);

    WithoutPermissionOverride asUser;
    dialogs.expectFile(exportTitle, target);
    dialogs.expectAlert("Graph image not saved", 1);
    host.saveGraphImage();
    const auto alert = dialogs.last();
    EXPECT_EQ(alert.kind, ScriptedDialogs::Kind::alert);
    EXPECT_TRUE(alert.message.contains(target.getFullPathName())) << alert.message;
    EXPECT_TRUE(alert.message.contains("could not be written")) << alert.message;
    EXPECT_EQ(alert.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(bytesOf(target), juce::MemoryBlock(oldContent, sizeof oldContent));
    EXPECT_FALSE(host.getView(0)->getGraph()->whiteBackground);
    EXPECT_EQ(dialogs.pending(), 0);
}

// An image its user made read-only, saved over by that user in a folder they
// may write: replaced without a box, keeping its mode. Before, the save
// failed with "Graph image not saved".
TEST_F(ExportTest, AReadOnlyImageIsReplacedAndKeepsItsMode)
{
    measure(room(1, 1));
    DisplayComponent host(&delegate);
    host.setSize(hostWidth, hostHeight);
    const juce::File target = folder.getChildFile("graph.png");
    const char oldContent[] = "an older image";
    ASSERT_TRUE(target.replaceWithData(oldContent, sizeof oldContent));
    ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), 0444), 0);

    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(target.getFullPathName().toRawUTF8()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    dialogs.expectFile(exportTitle, target);
    host.saveGraphImage();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(target).isValid());
    struct stat st;
    ASSERT_EQ(stat(target.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A name that does not end in ".png" gets it, also after a dot of its own,
// so that the chooser's filter lists the image.
TEST_F(ExportTest, ANameThatDoesNotEndInPngGetsIt)
{
    measure(room(1, 1));
    DisplayComponent host(&delegate);
    host.setSize(hostWidth, hostHeight);
    dialogs.expectFile(exportTitle, folder.getChildFile("room.v2"));
    host.saveGraphImage();
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(folder.getChildFile("room.v2.png")).isValid());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(ExportTest, CancelLeavesThePreferences)
{
    DisplayComponent host(&delegate);
    services.getPreferences().setLastDataFileDirectory(folder);
    dialogs.expectFile(exportTitle, juce::File());
    host.saveGraphImage();
    EXPECT_EQ(services.getPreferences().getLastDataFileDirectory(), folder);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// The host on the Clarity tab in linear mode, as the Tuning tab shows it.
TEST_F(DisplayTest, ClarityScreenshot)
{
    measure(room(3, 1));
    delegate.project.clarity.dB_lin = 1;
    delegate.project.clarity.spk_include = 0b111;
    delegate.setClarityView(delegate.project.clarity, false);
    DisplayComponent host(&delegate);
    host.setSize(800, 560);
    host.setCurrentTabIndex(DisplayComponent::ClarityTab);
    AnalysisView& view = *host.getView(DisplayComponent::ClarityTab);
    ASSERT_EQ(view.getNumCurves(), 4);
    const juce::Image image = showAndSave(host, "clarity");
    ASSERT_TRUE(image.isValid());
    // The view's background beside the controls, and the clarity curve in
    // half-transparent yellow over it somewhere in the plot.
    const auto origin = view.getPosition();
    EXPECT_EQ(image.getPixelAt(origin.x + 2, origin.y + 150).getARGB(), 0xff333333u);
    const GraphDisplay& plot = *view.getGraph();
    const auto area = plot.plotArea() + plot.getPosition() + origin;
    int yellow = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto c = image.getPixelAt(x, y);
            yellow += c.getRed() > 0x90 && c.getGreen() > 0x90 && c.getBlue() < 0x40 ? 1 : 0;
        }
    EXPECT_GT(yellow, 100);
}
} // namespace
