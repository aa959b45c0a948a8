/*
 * Builds the tabbed pages and keeps the preset selector and volume slider in step with the
 * controller's project. User actions arrive through the JUCE callbacks, which write into the
 * project or call the controller. Changes made elsewhere arrive through delegateChanged, which
 * refills the controls without notifying, so a refill is not mistaken for a user's choice. The
 * demo and remote pages have no tab but are still updated, and the remote page also does the
 * sending for the send button.
 */
#include "roomwright/controller/MainComponent.h"

#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "ui/MinimumSizeViewport.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/Wordmark.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/remote/DemoComponent.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "ui/ExternalText.h"

#include <cstring>

namespace
{
// Layout, x measured from the right edge W.
const juce::Rectangle<int> kConfidentialBounds { 970, 4, 220, 24 };
const juce::Rectangle<int> kVolumeLabelBounds { 489, 4, 58, 24 };
const juce::Rectangle<int> kVolumeSliderBounds { 427, 5, 290, 24 };
const juce::Rectangle<int> kPresetComboBounds { 745, 3, 240, 24 };
const juce::Rectangle<int> kSendButtonBounds { 970, 3, 220, 24 };
constexpr int kLogoRight = 168, kLogoTop = 4, kLogoWidth = 160, kLogoDepthInset = 9;
constexpr int kTabBarDepth = 30;
// Main tab indices of the pages that are built but never shown.
constexpr int kDemoTab = 3, kRemoteTab = 4;
// The window is fitted to its content, so this is also its size until stored bounds are applied.
constexpr int kWidth = 1024, kHeight = 720;

const juce::Colour kBackground(0xff222222);
const juce::Colour kCurrentTab(0xff63a8ff);
const juce::Colour kOtherTab(juce::Colours::white);

// On input x is the distance from the right edge to the rectangle's left side. With width 1024 the
// preset combo's 745 becomes x = 279, and its 240 pixels end at 519.
juce::Rectangle<int> fromRight(juce::Rectangle<int> r, int width)
{
    return r.withX(width - r.getX());
}

// Taking the array by reference lets the compiler check its size, so the length passed on matches
// the storage.
juce::String presetName(const char (&name)[kNameSize])
{
    return externalText(name, kNameSize);
}
} // namespace

MainComponent::MainComponent(MEZDelegate& d)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), delegate(d)
{
    // addChildComponent leaves a control hidden; of the controls in this row only the preset combo
    // is made visible.
    addChildComponent(confidentialLabel);
    addChildComponent(volumeLabel);

    volumeSlider.setRange(-80.0, 10.0, 1.0);
    volumeSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
    volumeSlider.setTextValueSuffix(" dB");
    volumeSlider.addListener(this);
    addChildComponent(volumeSlider);

    presetCombo.setTooltip("Presets");
    presetCombo.setEditableText(false);
    presetCombo.setJustificationType(juce::Justification::centredLeft);
    presetCombo.setTextWhenNothingSelected({});
    presetCombo.setTextWhenNoChoicesAvailable("(no choices)");
    // Ids run from 1 to 5, in the same scheme as refreshPresetMenu, which replaces this list.
    int id = defaultConfigId;
    for (const char* item : { "Main Config", "Preset 1", "Preset 2", "Preset 3", "Preset 4" })
        presetCombo.addItem(item, id++);
    presetCombo.addListener(this);
    addAndMakeVisible(presetCombo);

    sendButton.setName("button");
    sendButton.setButtonText("Send to ZOKA DSP PC Application");
    sendButton.addListener(this);
    addChildComponent(sendButton);

    logo = Wordmark::createDrawable();

    measurementPage = std::make_unique<MeasurementComponent>(delegate);
    tuningPage = std::make_unique<CalibrateLayoutComponent>(delegate);
    // The lambda holds a plain pointer to the page. tuningView is declared after tuningPage and so
    // is destroyed first, which keeps the pointer valid for as long as it can be called.
    tuningView = std::make_unique<MinimumSizeViewport>(*tuningPage, [page = tuningPage.get()] {
        return juce::Point<int>(page->getRequiredWidth(), page->getMinimumHeight());
    });
    tuningView->setName("tuning viewport");
    testingPage = std::make_unique<AudioComponent>(&delegate);
    demoPage = std::make_unique<DemoComponent>(&delegate);
    remotePage = std::make_unique<ZOKAComponent>(&delegate);

    setTabBarDepth(kTabBarDepth);
    // False leaves ownership with the unique_ptr members. JUCE selects the first tab as soon as it
    // is added and calls currentTabChanged, so the pages and controls used there must already
    // exist.
    addTab("Measurement", kOtherTab, measurementPage.get(), false);
    addTab("Tuning", kOtherTab, tuningView.get(), false);
    addTab("Testing", kOtherTab, testingPage.get(), false);
    setCurrentTabIndex(0);
    setOutline(0);

    confidentialLabel.setVisible(false);
    volumeLabel.setVisible(false);
    volumeSlider.setVisible(false);
    sendButton.setVisible(false);

    setSize(kWidth, kHeight);
    // Registered last, so that a notification finds every page and control in place.
    delegate.registerComponent(this);
    delegate.addListener(this);
}

MainComponent::~MainComponent()
{
    delegate.removeListener(this);
    delegate.unregisterComponent(this);
    // The page members are destroyed before the TabbedComponent base, so the tabs must let go of
    // them first.
    clearTabs();
}

int MainComponent::getRequiredWidth() const
{
    return tuningPage->getRequiredWidth();
}

void MainComponent::refreshPresetMenu()
{
    const DisplayState& display = delegate.project.display;
    // Quietly: a late change would arrive with id 0 once the selected preset is gone.
    presetCombo.clear(juce::dontSendNotification);
    presetCombo.addItem("Default DSP Config", defaultConfigId);
    // Preset i gets id i + 2. The ids must stay below editPresetsId (12), which leaves room for
    // ten presets at most; an eleventh would collide with "Edit Presets...".
    for (int i = 0; i < kDspPresets; ++i) {
        const juce::String name = presetName(display.preset_name[i]);
        if (display.preset_on[i] && name.isNotEmpty())
            presetCombo.addItem(name, i + 2);
    }
    presetCombo.addItem("Edit Presets...", editPresetsId);
    presetCombo.addItem("Copy Presets...", copyPresetsId);
    // A preset of -1 selects id 1, the default; preset 3 selects id 5. If that preset is switched
    // off or unnamed it has no item, and the combo shows no text.
    presetCombo.setSelectedId(display.preset + 2, juce::dontSendNotification);
    // Disabled only when mixerLocked is set and display.lock is 0.
    presetCombo.setEnabled(!delegate.mixerLocked || display.lock != 0);
    // The slider shows whole dB within its range: -12.4 appears as -12. Without a notification the
    // rounded value is not written back to the project.
    volumeSlider.setValue(delegate.project.noise.volume_dB, juce::dontSendNotification);
}

void MainComponent::delegateChanged(int change)
{
    if (change == MEZDelegate::ChangePresetList) {
        refreshPresetMenu();
    } else if (change == MEZDelegate::ChangeProjectLoaded) {
        // Whoever loaded it, the pages show the loaded project and its tabs.
        refreshPresetMenu();
        measurementPage->refresh();
        // These two pages have no tab, so currentTabChanged has no branch for them; a project
        // saved with index 3 or 4 updates its page here.
        if (delegate.project.selected_tab_1 == kDemoTab)
            demoPage->updateView();
        else if (delegate.project.selected_tab_1 == kRemoteTab)
            remotePage->updateFromSettings();
        delegate.restoreGuiState();
    }
}

void MainComponent::currentTabChanged(int newIndex, const juce::String&)
{
    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour(i, i == newIndex ? kCurrentTab : kOtherTab);

    presetCombo.setVisible(true);
    refreshPresetMenu();

    if (newIndex == 0) {
        // Of the tab changes handled here, only the one to Measurement stops the noise.
        delegate.stopNoise(false);
        measurementPage->refresh();
    } else if (newIndex == 1) {
        measurementPage->refresh();
    } else if (newIndex == 2) {
        testingPage->refresh();
    }
    // Applied after any refresh above, and on every tab change, not just for the Measurement tab.
    measurementPage->applyLoudspeakerNames();
    measurementPage->applyMicrophoneNames();
    // This object is a listener too, but delegateChanged ignores this change, so the call does not
    // come back round.
    delegate.callListeners(MEZDelegate::ChangeDisplay);
}

void MainComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != &presetCombo)
        return;
    const int id = presetCombo.getSelectedId();
    if (id < defaultConfigId)
        return; // nothing chosen: no preset to switch to
    if (id == editPresetsId) {
        // Editing and copying are actions, not presets. The refill afterwards puts the selection
        // back on the project's preset and picks up new names.
        delegate.editPresets(2);
        refreshPresetMenu();
    } else if (id == copyPresetsId) {
        delegate.copyPresets();
        refreshPresetMenu();
    } else {
        // Reverses the id scheme: id 1 gives -1, the default, and id 4 gives preset 2.
        delegate.project.display.preset = id - 2;
        delegate.selectDspPreset(id - 2);
    }
}

void MainComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &volumeSlider)
        return;
    const float volume = (float)volumeSlider.getValue();
    // The controller's project and the global currentProject each hold a volume; both are written
    // so that they agree.
    delegate.project.noise.volume_dB = volume;
    currentProject.noise.volume_dB = volume;
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (button != &sendButton)
        return;
    // The page must take over the current settings before it sends.
    remotePage->updateFromSettings();
    remotePage->sendDspParams();
}

void MainComponent::resized()
{
    const int w = getWidth();
    confidentialLabel.setBounds(fromRight(kConfidentialBounds, w));
    volumeLabel.setBounds(fromRight(kVolumeLabelBounds, w));
    volumeSlider.setBounds(fromRight(kVolumeSliderBounds, w));
    presetCombo.setBounds(fromRight(kPresetComboBounds, w));
    sendButton.setBounds(fromRight(kSendButtonBounds, w));
    juce::TabbedComponent::resized();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    juce::TabbedComponent::paint(g);
}

// Drawn after the children, so the tab bar cannot cover the wordmark.
void MainComponent::paintOverChildren(juce::Graphics& g)
{
    if (logo == nullptr)
        return;
    // At width 1024 and a bar depth of 30 the area starts at x = 856, y = 4 and measures 160 by
    // 21.
    const juce::Rectangle<float> area((float)(getWidth() - kLogoRight), (float)kLogoTop, (float)kLogoWidth,
                                      (float)(getTabBarDepth() - kLogoDepthInset));
    logo->drawWithin(g, area, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid, 1.0f);
}
