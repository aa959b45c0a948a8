#include "roomwright/tuning/VerificationMeasurementDialog.h"

#include "roomwright/controller/MEZDelegate.h"

#include <cstring>

namespace
{
constexpr int kWidth = 520;
constexpr int kHeight = 156;
constexpr int kLeftColumn = 40;
constexpr int kRightColumn = 296;
constexpr int kLabelTop = 32;
constexpr int kFirstRowTop = 60;
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 144;
constexpr int kComboWidth = 224;
constexpr int kToggleWidth = 224;
constexpr float kLabelFontHeight = 15.0f;
} // namespace

VerificationMeasurementDialog::VerificationMeasurementDialog(MEZDelegate& d) : delegate(d)
{
    const MixerState& mixer = delegate.project.mixer;
    const MeasurementSettings& m = delegate.project.measurement;

    for (juce::Label* label : {&positionLabel, &processingLabel}) {
        label->setFont(juce::Font(kLabelFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setEditable(false, false, false);
        addAndMakeVisible(*label);
    }

    position.setEditableText(false);
    position.setJustificationType(juce::Justification::centredLeft);
    position.setTextWhenNothingSelected({});
    position.setTextWhenNoChoicesAvailable("(no choices)");
    for (int p = 0; p < std::min<int>(m.nchan_mic, kMaxMicPositions); ++p) {
        const juce::String name = juce::String::fromUTF8(m.names_mic[p], (int)strnlen(m.names_mic[p], kNameSize));
        if (name.isNotEmpty())
            position.addItem(name, p + 1);
    }
    position.setSelectedId(1, juce::dontSendNotification);
    addAndMakeVisible(position);

    const std::pair<juce::ToggleButton*, bool> toggles[] = {
        {&gainDelay, mixer.apply_trim != 0},
        {&equalizer, mixer.apply_eq != 0},
        {&bassManagement, mixer.apply_bm != 0},
        {&toneControl, mixer.apply_tc != 0},
    };
    for (auto [toggle, on] : toggles) {
        toggle->setName(toggle->getButtonText());
        toggle->setToggleState(on, juce::dontSendNotification);
        addAndMakeVisible(*toggle);
    }
    setSize(kWidth, kHeight);
}

int VerificationMeasurementDialog::getOptions(VerificationMeasurementOptions& options)
{
    options.applyGainDelay = gainDelay.getToggleState();
    options.applyEqs = equalizer.getToggleState();
    options.applyBmgtCrossovers = bassManagement.getToggleState();
    options.applyToneControl = toneControl.getToggleState();
    options.microphonePosition = position.getSelectedId() - 1;
    return options.microphonePosition;
}

void VerificationMeasurementDialog::resized()
{
    positionLabel.setBounds(kLeftColumn, kLabelTop, kLabelWidth, kRowHeight);
    position.setBounds(kLeftColumn, kFirstRowTop, kComboWidth, kRowHeight);
    processingLabel.setBounds(kRightColumn, kLabelTop, kToggleWidth, kRowHeight);
    int y = kFirstRowTop;
    for (juce::ToggleButton* toggle : {&gainDelay, &equalizer, &bassManagement, &toneControl}) {
        toggle->setBounds(kRightColumn, y, kToggleWidth, kRowHeight);
        y += kRowHeight;
    }
}
