// The "Misc" tab: current input, preset, volume and mute, display and remote
// settings, clarity tuning, ad-hoc balance and gains, device information and
// the channel map. Every edit goes to one delegate operation at once.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "device/zeq_device.h"
#include "device/zeq_settings.h"
#include "setwright/TransientNote.h"
#include "setwright/ZEQChannelMapTable.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

class ZEQDelegate;

class ZEQControlsComponent : public juce::Component,
                             public juce::TextEditor::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int numBands = 4;
    static constexpr int numRooms = 4;
    static constexpr int networkBytes = 11;

    explicit ZEQControlsComponent(ZEQDelegate* delegate);
    ~ZEQControlsComponent() override;

    // The current-input and preset choices, volume and mute.
    void refreshControl(const zeq_inputs& inputs, const zeq_control& control, const zeq_presets& presets);
    // The setup and clarity widgets, the ad-hoc enable rules and the channel map.
    void refreshSetup(const zeq_setup& setup);
    // The model and version texts; while no device is open, that none is.
    void refreshInfo(const zeq_device& version);
    // The IP and MAC texts.
    void refreshNetwork(const uint8_t network[networkBytes]);
    void refreshAdhoc(const zeq_adhoc& adhoc);

    // What the last refreshes were given.
    struct Shown
    {
        zeq_inputs inputs {};
        zeq_control control {};
        zeq_presets presets {};
        zeq_setup setup {};
        int controlRefreshes = 0;
        int setupRefreshes = 0;
    };
    const Shown& getShown() const { return shown; }

    // The least size that shows every group whole: below it the page scrolls.
    juce::Point<int> getMinimumSize() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor&) override {}

private:
    juce::Label* addCaption(std::unique_ptr<juce::Label>& label, const char* name, const char* text, int x, int y,
                            int width);
    juce::Label* addValueLabel(std::unique_ptr<juce::Label>& label, const char* name, int x, int y);
    MenuComboBox* addCombo(std::unique_ptr<MenuComboBox>& box, const char* name, int x, int y, int width);
    SliderWithEndPoints* addSlider(std::unique_ptr<SliderWithEndPoints>& slider, const char* name, double min,
                                   double max, double step, const char* unit, int x, int y, int width);
    juce::ToggleButton* addToggle(std::unique_ptr<juce::ToggleButton>& toggle, const char* name, const char* text,
                                  int x, int y, int width);

    ZEQDelegate* delegate;
    Shown shown;

    // Groups.
    std::unique_ptr<juce::GroupComponent> groupControls, groupSetup, groupAdhoc, groupClarity, groupRooms,
        groupChannelMap, groupInfo;
    // Controls.
    std::unique_ptr<juce::Label> labelCurrentInput, labelCurrentPreset, labelVolume;
    std::unique_ptr<MenuComboBox> comboBoxCurrentInput, comboBoxPreset;
    std::unique_ptr<SliderWithEndPoints> sliderVolume;
    std::unique_ptr<juce::ToggleButton> toggleButtonMute, toggleButtonVolumeLock;
    // Says for a few seconds why the volume shown is below the one asked for.
    std::unique_ptr<TransientNote> labelVolumeLimited;
    // Setup.
    std::unique_ptr<juce::Label> labelPhonoType, labelAnalogFilter, labelUSBAudioClass, labelOutputLineLevel,
        labelOutputDigital, labelNetworkName, labelDisplaySleep, labelDisplayBrightness, labelStandbyLED,
        labelRemotePairing, labelRemoteID, labelLockSettings, labelForgetChanges;
    std::unique_ptr<MenuComboBox> comboBoxPhonoType, comboBoxAnalogFilter, comboBoxUSBAudioClass,
        comboBoxOutputLineLevel, comboBoxOutputDigital;
    std::unique_ptr<juce::TextEditor> textEditorDLNAName, textEditorRemoteID;
    std::unique_ptr<juce::ToggleButton> toggleButtonDisplaySleep, toggleButtonRemotePairing, toggleButtonLockSettings,
        toggleButtonForgetChanges;
    std::unique_ptr<SliderWithEndPoints> sliderBrightness, sliderStandbyLED;
    // Adhoc settings.
    std::unique_ptr<juce::Label> labelAdhocBalance, labelAdhocCenter, labelAdhocSub;
    std::unique_ptr<SliderWithEndPoints> sliderAdhocBalance, sliderAdhocCenter, sliderAdhocSub;
    // Clarity.
    std::unique_ptr<juce::ToggleButton> toggleClarityTuning;
    std::unique_ptr<juce::Label> labelBand[numBands], labelER[numBands], labelReverbGain[numBands],
        labelReverbTime[numBands];
    std::unique_ptr<SliderWithEndPoints> sliderER[numBands], sliderReverbGain[numBands], sliderReverbTime[numBands];
    // Rooms / zones: built, never shown.
    std::unique_ptr<juce::Label> labelRoom[numRooms], labelRoomGain[numRooms];
    std::unique_ptr<juce::TextEditor> textEditorRoom[numRooms];
    std::unique_ptr<juce::ToggleButton> toggleRoomMute[numRooms];
    std::unique_ptr<SliderWithEndPoints> sliderRoomGain[numRooms];
    // Info.
    std::unique_ptr<juce::Label> labelModel, labelVersionPIC, labelVersionDSP, labelVersionHDMI, labelVersionNMR,
        labelIPAddress, labelMacAddress;
    std::unique_ptr<juce::Label> textModel, textVersionPIC, textVersionDSP, textVersionHDMI, textVersionNMR,
        textIPAddress, textMACAddress;
    // Channel map.
    std::unique_ptr<ZEQChannelMapTable> channelMap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQControlsComponent)
};
