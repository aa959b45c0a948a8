#include "roomwright/measurement/DisplayComponent.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_status.h"
#include "roomwright/controller/DataFileChooser.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/ClarityComponent.h"
#include "roomwright/measurement/DetailComponent.h"
#include "roomwright/measurement/DistortionComponent.h"
#include "roomwright/measurement/OverviewComponent.h"
#include "roomwright/measurement/TimeDomainComponent.h"
#include "roomwright/measurement/WaterfallComponent.h"
#include "ui/SaveLock.h"
#include "ui/UnsyncedSave.h"

#include <cstdio>

namespace
{
// Layout.
constexpr int tabBarDepth = 30;
constexpr int hostWidth = 600, hostHeight = 400;
const juce::Colour currentTabColour { 0xff63a8ff };
const juce::Colour otherTabColour { 0xffffffff };

const char* const tabNames[DisplayComponent::kTabs] = { "Overview",    "Detail",  "Decay",
                                                         "Time Domain", "Clarity", "Distortion" };

// The image export: the plot at four times its size.
const char* const exportTitle = "Save graph image as...";
const char* const exportExtension = ".png";
constexpr float exportScale = 4.0f;

// Writes the encoded image into the temporary file beside the target.
int writeImageBytes(FILE* file, void* context)
{
    const auto& bytes = *static_cast<const juce::MemoryBlock*>(context);
    return std::fwrite(bytes.getData(), 1, bytes.getSize(), file) == bytes.getSize() ? 0 : 1;
}

// The plot's light look for as long as it lives, on every path.
class PrintRendering
{
public:
    explicit PrintRendering(GraphDisplay& p) : plot(p) { plot.whiteBackground = true; }
    ~PrintRendering() { plot.whiteBackground = false; }
    PrintRendering(const PrintRendering&) = delete;
    PrintRendering& operator=(const PrintRendering&) = delete;

private:
    GraphDisplay& plot;
};

// The plot as PNG bytes; false when it could not be encoded.
bool encodePlot(GraphDisplay& plot, juce::MemoryBlock& bytes)
{
    PrintRendering print(plot);
    const juce::Image image = plot.createComponentSnapshot(plot.getLocalBounds(), true, exportScale);
    if (!image.isValid())
        return false;
    juce::MemoryOutputStream out(bytes, false);
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}
} // namespace

DisplayComponent::DisplayComponent(MEZDelegate* controller_)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), controller(controller_)
{
    setTabBarDepth(tabBarDepth);

    overview = std::make_unique<OverviewComponent>(controller);
    decay = std::make_unique<WaterfallComponent>(controller);
    detail = std::make_unique<DetailComponent>(controller);
    timeDomain = std::make_unique<TimeDomainComponent>(controller);
    clarity = std::make_unique<ClarityComponent>(controller);
    distortion = std::make_unique<DistortionComponent>(controller);

    // The first tab becomes current as it is added; the handling below runs
    // once all tabs exist.
    for (int t = 0; t < kTabs; ++t)
        addTab(tabNames[t], otherTabColour, getView(t), false);

    answersTabChanges = true;
    if (getCurrentTabIndex() == OverviewTab)
        currentTabChanged(OverviewTab, tabNames[OverviewTab]);
    else
        setCurrentTabIndex(OverviewTab);

    setOutline(0);
    controller->addListener(this);
    setSize(hostWidth, hostHeight);
}

DisplayComponent::~DisplayComponent()
{
    controller->removeListener(this);
    answersTabChanges = false;
    // The tabs go while the views still exist.
    clearTabs();
}

AnalysisView* DisplayComponent::getView(int tabIndex) const
{
    switch (tabIndex) {
    case OverviewTab: return overview.get();
    case DetailTab: return detail.get();
    case DecayTab: return decay.get();
    case TimeDomainTab: return timeDomain.get();
    case ClarityTab: return clarity.get();
    case DistortionTab: return distortion.get();
    default: return nullptr;
    }
}

void DisplayComponent::refresh()
{
    if (AnalysisView* view = getView(getCurrentTabIndex()))
        view->update();
}

void DisplayComponent::currentTabChanged(int newCurrentTabIndex, const juce::String&)
{
    if (!answersTabChanges)
        return;
    for (int t = 0; t < getNumTabs(); ++t)
        setTabBackgroundColour(t, t == newCurrentTabIndex ? currentTabColour : otherTabColour);
    refresh();
    controller->callListeners(MEZDelegate::ChangeDisplay);
}

void DisplayComponent::delegateChanged(int change)
{
    switch (change) {
    case MEZDelegate::ChangeDisplay:
    case MEZDelegate::ChangeEQ:
    case MEZDelegate::ChangeNoiseStarted:
    case MEZDelegate::ChangeNoiseStopped: refresh(); break;
    default: break;
    }
}

void DisplayComponent::saveGraphImage()
{
    AnalysisView* view = getView(getCurrentTabIndex());
    GraphDisplay* plot = view != nullptr ? view->getGraph() : nullptr;
    if (plot == nullptr)
        return;
    const juce::File chosen = chooseDataFileToSave(exportTitle, exportExtension);
    if (chosen == juce::File())
        return;
    RoomwrightApplication::getPreferences().setLastDataFileDirectory(chosen.getParentDirectory());

    // The image goes to a temporary file that replaces the chosen one only
    // when it is complete: no tail of an old, longer file, and a failed
    // write leaves the old file as it was.
    juce::MemoryBlock bytes;
    const int status = !encodePlot(*plot, bytes) ? ZEQ_ERR_FILE : saveUnderLock(chosen, [&] {
        return zeq_safe_save(chosen.getFullPathName().toRawUTF8(), &writeImageBytes, &bytes);
    });
    if (status != 0) {
        const juce::String told = saveFailureText(chosen, status, "Please try to save again in a different directory.");
        // Saved, but not known to last: said as such, not as a failed write.
        const bool saved = status == ZEQ_ERR_SYNC;
        Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon,
                              saved ? "Graph image may not last" : "Graph image not saved",
                              saved ? told
                                    : "The image could not be written to\n" + chosen.getFullPathName() + "\n\n" + told,
                              {{"OK", 1, {}}}});
    }
}

void DisplayComponent::paint(juce::Graphics& g)
{
    juce::TabbedComponent::paint(g);
}

void DisplayComponent::resized()
{
    juce::TabbedComponent::resized();
}
