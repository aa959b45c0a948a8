// Editor of one equaliser cell of an output strip: type, channel link,
// frequency, gain and Q. Its listeners hear of edits and of link changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "device/zeq_settings.h"
#include "setwright/FreqSlider.h"
#include "setwright/QFactorSlider.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

class ZEQEQComponent : public juce::Component,
                       public juce::ComboBox::Listener,
                       public MultiselectComboBox::Listener,
                       public juce::Slider::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void eqChanged(int strip, int cell) = 0;
        virtual void eqLinkChanged(int strip, int cell) = 0;
    };

    // Which sliders a type id enables (0, no selection, enables none).
    struct TypeControls
    {
        bool freq, gain, q;
    };
    static constexpr int numTypes = 33;
    static juce::String typeText(int id);
    static TypeControls controlsForType(int id);

    ZEQEQComponent();
    ~ZEQEQComponent() override;

    void setIndices(int strip, int cell);
    void addListener(Listener* l);

    // Shows `cell` without notifying; the double-click values become its values.
    void setCell(const zeq_eq_cell& cell);
    zeq_eq_cell getCell() const;
    void updateControlsForType();

    MenuComboBox& getTypeMenu() { return typeMenu; }
    MultiselectComboBox& getLinkMenu() { return linkMenu; }
    juce::Slider& getFreqSlider() { return freqSlider; }
    juce::Slider& getGainSlider() { return gainSlider; }
    juce::Slider& getQSlider() { return qSlider; }

    void comboBoxChanged(juce::ComboBox* box) override;
    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void resized() override;

private:
    template <typename Call>
    void callListeners(Call call);

    MenuComboBox typeMenu { "eq type menu" };
    MultiselectComboBox linkMenu { "channel link menu", MultiselectComboBox::Variant::setwright };
    FreqSlider freqSlider;
    juce::Label freqLabel { "frequency label", "f" };
    juce::Slider gainSlider;
    juce::Label gainLabel { "gain label", "g" };
    QFactorSlider qSlider;
    juce::Label qLabel { "q factor label", "q" };
    int strip = 0, cell = 0;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQEQComponent)
};
