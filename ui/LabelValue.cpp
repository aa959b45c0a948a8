/*
 * Converts between a number and the label's text in both directions. Writing runs through
 * snapToRange, formatValue and showText; reading goes back through parseText. The unit and
 * minimum-text setters and textWasEdited start from the shown text by way of reformatText, so the
 * rounding the text carries becomes part of the value.
 */
#include "ui/LabelValue.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

// Has to stay the power of ten in stepResolution, because decimalsForStep subtracts the trailing
// zeros of a number scaled by it.
constexpr int maxDecimals = 7;
constexpr double stepResolution = 10000000.0; // 1e-7, the finest step told apart

bool isBlank(juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

juce::String dropLeadingBlanks(const juce::String& text)
{
    int i = 0;
    while (i < text.length() && isBlank(text[i]))
        ++i;
    return text.substring(i);
}

} // namespace

LabelValue::LabelValue(const juce::String& componentName, const juce::String& labelText, const juce::String& unit_)
    : ValueEntryLabel(componentName, labelText), unit(unit_)
{
}

// A step of 0.25 at scale 1 makes 2500000 units with five trailing zeros, hence 2 decimals; a step
// of 10 has eight zeros and gives -1, which formatValue shows as an integer.
int LabelValue::decimalsForStep(double interval_, double scale_)
{
    if (interval_ == 0.0)
        return maxDecimals;
    const double product = interval_ * scale_ * stepResolution;
    if (!std::isfinite(product))
        return maxDecimals;
    // Beyond 64 bits the step is so coarse that any count below 1 shows the same integer.
    if (std::fabs(product) >= 9.0e18)
        return 0;
    long long units = std::llrint(product); // halves to even
    if (units < 0)
        units = -units;
    // Zero can be divided by ten without end, so it must not reach the loop below.
    if (units == 0)
        return maxDecimals;
    int zeros = 0;
    while (units % 10 == 0)
    {
        units /= 10;
        ++zeros;
    }
    return maxDecimals - zeros;
}

void LabelValue::setRange(double minimum_, double maximum_, double interval_, double scale_)
{
    if (minimum_ == minimum && maximum_ == maximum && interval_ == interval && scale_ == scale)
        return;
    minimum = minimum_;
    maximum = maximum_;
    interval = interval_;
    scale = scale_;
    // Comes before the text is written again, since formatValue reads decimals.
    decimals = decimalsForStep(interval, scale);
    setValue(getValue());
    reformatText();
}

void LabelValue::setUnit(const juce::String& unit_)
{
    if (unit_ == unit)
        return;
    unit = unit_;
    reformatText();
}

void LabelValue::setTextAtMinimum(const juce::String& text)
{
    if (text == textAtMinimum)
        return;
    textAtMinimum = text;
    reformatText();
}

void LabelValue::setValue(double value)
{
    showText(formatValue(snapToRange(value)));
}

double LabelValue::getValue() const
{
    return parseText(getText());
}

juce::String LabelValue::getUnit() const
{
    return unit;
}

double LabelValue::snapToRange(double x) const
{
    // Halves round up. The clamp follows the snap because the nearest step can lie past the end:
    // from 0 to 1 in steps of 0.6, 1 becomes 1.2 and is then cut back to 1.
    if (interval > 0.0)
        x = std::floor((x - minimum) / interval + 0.5) * interval + minimum;
    if (x <= minimum || minimum >= maximum)
        return minimum;
    if (x >= maximum)
        return maximum;
    return x;
}

juce::String LabelValue::formatValue(double x) const
{
    if (textAtMinimum.isNotEmpty() && x <= minimum)
        return textAtMinimum;
    if (textAtMaximum.isNotEmpty() && x >= maximum)
        return textAtMaximum;

    double v = x * scale;
    std::ostringstream out;
    // Keeps the point as decimal sign and leaves digits ungrouped whatever the global locale, so
    // the text can be read back.
    out.imbue(std::locale::classic());
    out << std::fixed;
    if (decimals < 1)
    {
        v = std::nearbyint(v); // halves to even
        if (v == 0.0)
            v = 0.0; // an integer has no negative zero
        out << std::setprecision(0) << v;
    }
    else
    {
        out << std::setprecision(decimals) << v;
    }
    return juce::String(out.str()) + unit;
}

double LabelValue::parseText(const juce::String& text) const
{
    auto t = dropLeadingBlanks(text);
    if (t.endsWith(unit))
        t = t.dropLastCharacters(unit.length());
    while (t.startsWithChar('+'))
        t = dropLeadingBlanks(t.substring(1));
    return t.initialSectionContainingOnly("0123456789.,-").getDoubleValue() / scale;
}

void LabelValue::reformatText()
{
    double typed = withoutLeadingSigns(getText()).getDoubleValue();
    // "nan" and "inf" read as numbers; like any other text without a number they mean 0.
    if (!std::isfinite(typed))
        typed = 0.0;
    showText(formatValue(snapToRange(typed / scale)));
}

void LabelValue::textWasEdited()
{
    reformatText();
}

juce::String LabelValue::valueUnit() const
{
    return unit;
}

void LabelValue::showText(const juce::String& text)
{
    if (text != getText())
        setText(text, juce::dontSendNotification);
}
