// One output strip of the Outputs page: label, loudspeaker size, polarity,
// gain, delay and the output's equaliser cell editors.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "setwright/ZEQEQComponent.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

// A strip implements the listener interfaces of its own widgets and offers one Listener of its
// own. The class has no fields for gain, delay, polarity or size, so a receiver reads them back
// from the widgets through the getters.
class ZEQChannelComponent : public juce::Component,
                            public ZEQEQComponent::Listener,
                            public juce::ComboBox::Listener,
                            public juce::Slider::Listener,
                            public juce::Button::Listener
{
public:
    // The callbacks carry indices counted from 0 and no values, so the strip must already show the
    // new state when one is called.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void eqChanged(int strip, int cell) = 0;
        virtual void eqLinkChanged(int strip, int cell) = 0;
        virtual void channelChanged(int strip) = 0;
    };

    // flags: bit 0 a subwoofer output, bit 1 no main channel; either hides the size list.
    ZEQChannelComponent(const juce::String& label, int strip, int numEq, int flags);
    ~ZEQChannelComponent() override;

    // Listeners are held as plain pointers without ownership, and there is no call to remove one,
    // so a listener has to outlive the strip's callbacks.
    void addListener(Listener* l);
    void setSeparator(bool on);

    // j is not checked here: it must be in 0..getNumEQ() - 1.
    zeq_eq_cell getCell(int j) const { return eqs[(size_t)j]->getCell(); }
    ZEQEQComponent& getEQ(int j) { return *eqs[(size_t)j]; }
    int getNumEQ() const { return numEq; }
    bool hasSizeMenu() const { return sizeMenu != nullptr; }
    // Null for a strip without a size list, so test it before use.
    MenuComboBox* getSizeMenu() { return sizeMenu.get(); }
    juce::Slider& getGainSlider() { return gainSlider; }
    juce::Slider& getDelaySlider() { return delaySlider; }
    juce::TextButton& getPolarityButton() { return polarityButton; }
    juce::Label& getNameLabel() { return nameLabel; }

    void eqChanged(int strip, int cell) override;
    void eqLinkChanged(int strip, int cell) override;
    void comboBoxChanged(juce::ComboBox*) override;
    void sliderValueChanged(juce::Slider*) override;
    void buttonClicked(juce::Button*) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    template <typename Call>
    void callListeners(Call call);

    juce::Label nameLabel { "name label" };
    std::unique_ptr<MenuComboBox> sizeMenu;
    juce::Label gainDelayLabel { "gain/delay label", "Gain/Delay" };
    SliderWithEndPoints gainSlider;
    juce::Label gainLabel { "gain label", "g" };
    juce::Slider delaySlider;
    juce::Label delayLabel { "delay label", "d" };
    juce::TextButton polarityButton { "INVERT", "Invert the Polarity" };
    // Held by pointer, so a reference from getEQ() stays valid when the vector moves its entries.
    std::vector<std::unique_ptr<ZEQEQComponent>> eqs;

    // Fixed for the strip's life; a changed set of outputs needs new strips.
    const int strip;
    const int numEq;
    const int flags;
    bool separator = false;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQChannelComponent)
};
