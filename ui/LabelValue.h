// An editable number field: a label that shows one value with a fixed number of
// decimals followed by its unit ("12.5 dB"), and snaps and clamps what the user
// types to a range and a step; typed text that is no number is dropped
// (ValueEntryLabel), the old value stays and no listener hears of it. The value lives only in the text; every read
// parses it again. Owners make it editable, listen to it as a Label::Listener and
// read the edited value with getValue().
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ValueEntryLabel.h"

class LabelValue : public ValueEntryLabel
{
public:
    LabelValue(const juce::String& componentName, const juce::String& labelText, const juce::String& unit);

    // Stores range, step (counted from the minimum, 0 = none) and display scale,
    // then shows the current value again; nothing happens when all four are as before.
    void setRange(double minimum, double maximum, double interval, double scale);
    void setUnit(const juce::String& unit);
    void setTextAtMinimum(const juce::String& text);

    // Snaps, clamps and shows the value without notifying the listeners.
    void setValue(double value);
    // The shown number (unit and leading '+' removed) divided by the scale; not clamped.
    double getValue() const;
    juce::String getUnit() const;

    double snapToRange(double value) const;
    juce::String formatValue(double value) const;
    double parseText(const juce::String& text) const;
    // Reads the whole text as a number, snaps, clamps and shows it again.
    void reformatText();

    // Decimals shown for a step: 7 less the trailing zeros of step * scale in units of 1e-7.
    static int decimalsForStep(double interval, double scale);

    juce::String unit;
    juce::String textAtMinimum;
    juce::String textAtMaximum; // no setter: stays empty unless an owner sets it
    int decimals = 3;           // below 1 the value shows as an integer
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    double interval = 0.0;
    double scale = 1.0; // the text shows value * scale

protected:
    void textWasEdited() override;
    juce::String valueUnit() const override;

private:
    void showText(const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabelValue)
};
