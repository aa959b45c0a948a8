// The "Measurement" tab: the measurement set-up of the controller's working
// project (positions, sound-card devices, sweep and levels, room, microphone
// calibration), a four-step guidance, the two peak-level labels and the
// loudspeaker and position name lines. It holds no state of its own but its
// guidance step; every edit goes to the controller, which calls refresh and
// showPeakLevel back through its component registry.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/LabelValue.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class MeasurementComponent : public juce::Component,
                             public juce::TextEditor::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::Label::Listener
{
public:
    // Control groups that the guidance enables one at a time.
    enum Group : uint32_t
    {
        GroupPositions = 1u << 0,
        GroupSoundCard = 1u << 1,
        GroupTestSweep = 1u << 2,
        GroupMeasure = 1u << 3,
        GroupAll = 0xffu
    };

    // Peak modes: below 10 the test-sweep label, from 10 on the measurement label.
    enum PeakMode
    {
        PeakTestSweep = 0,
        PeakTestSweepSub = 1,
        PeakPlain = 2,
        PeakRecording = 10,
        PeakDuringRun = 11
    };

    explicit MeasurementComponent(MEZDelegate& delegate);
    ~MeasurementComponent() override;

    // Refills every control from the working measurement settings, without
    // applying anything, and shows the guidance of the current step.
    void refresh();
    // Writes a peak level in dBFS into the peak labels; 100 shows none.
    void showPeakLevel(float peak_dBFS, int mode);
    // Enables the groups whose bit is set and disables the others.
    void setControlsEnabled(uint32_t mask);
    // Split an editor's comma-separated line into the record's name slots.
    void applyMicrophoneNames();
    void applyLoudspeakerNames();
    // Join the record's names into an editor.
    void showMicrophoneNames();
    void showLoudspeakerNames();

    int getHelpStep() const noexcept { return helpStep; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& e) override;

    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

private:
    void refreshPage();
    void setPeakTexts(float peak_dBFS, int mode);
    void resetPeakLabels();
    void splitMicrophoneNames();
    void splitLoudspeakerNames();
    void applySettings();
    // The "Measuring" box while a measurement exists; true to go on.
    bool confirmDiscard();
    void showPositionsPicture(int preset);
    void restoreMeasurementSliders();
    void measurementSliderReleased(juce::Slider* slider);
    void countsEdited();
    void loadMicCalibration();
    void useMicCalibrationClicked();
    void setUpSlider(juce::Slider& slider, double minimum, double maximum, double step, const juce::String& suffix);
    juce::Label& caption(juce::Label& label, const juce::String& text, bool bold = false, float height = 15.0f);
    bool isDeviceCombo(const juce::Component* c) const;

    MEZDelegate& delegate;
    int helpStep = 0;
    int shownPicture = -1; // preset whose picture the button holds

    // In creation order, which is also the stacking order.
    juce::Label helpText;
    juce::ImageButton positionsPicture;
    juce::Label audioDevicesHeading;
    juce::Label measureHeading;
    juce::Label inputCaption;
    juce::Label outputCaption;
    MenuComboBox inputCombo;
    MenuComboBox outputCombo;
    // The command buttons sit in holders that the guidance disables: the
    // command manager enables the buttons themselves again on every focus change.
    juce::Component measureHolder;
    juce::TextButton measureButton;
    juce::Label sweepLengthCaption;
    juce::Slider sweepLengthSlider;
    juce::TextEditor loudspeakerNamesEditor;
    juce::TextEditor microphoneNamesEditor;
    juce::Component startHolder;
    juce::TextButton startButton;
    juce::Label testSweepCaption;
    MenuComboBox loudspeakerCombo;
    juce::Label peakLabel;
    juce::Label settingsHeading;
    MenuComboBox microphonesCombo;
    MenuComboBox loudspeakerModeCombo;
    juce::Label subOverheadCaption;
    juce::Slider subOverheadSlider;
    juce::Slider lowCutSlider;
    juce::Label lowCutCaption;
    juce::Label gainCaption;
    juce::Slider gainSlider;
    juce::Label waitCaption;
    juce::Slider waitSlider;
    juce::Label positionsHeading;
    MenuComboBox positionsCombo;
    juce::Label loudspeakerPositionsHeading;
    juce::Label loudspeakerCaption;
    juce::TextButton helpButton;
    juce::TextButton nextButton;
    juce::TextButton cancelButton;
    juce::Label sweepGainCaption;
    juce::Slider sweepGainSlider;
    MenuComboBox roomCombo;
    juce::Label roomCaption;
    juce::Label measurePeakLabel;
    LabelValue microphoneCount;
    LabelValue loudspeakerCount;
    juce::Label sweepPadCaption;
    juce::Slider sweepPadSlider;
    juce::Label waitTestSweepCaption;
    juce::Slider waitTestSweepSlider;
    juce::Label outGainCaption;
    juce::Slider outGainSlider;
    LabelValue inputOffset;
    juce::Label inputOffsetCaption;
    juce::Label headphonesCaption;
    MenuComboBox headphoneCombo;
    juce::TextButton loadMicCalButton;
    juce::ToggleButton useMicCalToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeasurementComponent)
};
