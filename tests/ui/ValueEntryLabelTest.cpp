// Typed values in every kind of value field, under both programs' looks: a
// text that does not read as a number (nor as the word a slider shows at an
// end) leaves the old value and notifies nobody; a number is taken as before.
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/LabelValue.h"
#include "ui/SliderWithEndPoints.h"
#include "ui/ValueEntryLabel.h"

#include "widget_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(ValueEntryLabel, WhatReadsAsANumber)
{
    struct Case
    {
        const char* text;
        const char* unit; // the field's unit
        bool number;
    };
    const Case cases[] = {
        { "12.5", "", true },      { "12 ms", " ms", true },  { "12ms", " ms", true },   { "12 MS ", " ms", true },
        { " -3", "", true },       { "+3", "", true },        { "+ 3", "", true },       { "++2", "", true },
        { ".5", "", true },        { "-.5", "", true },       { "1,5", "", true },       { "-1,5 dB", " dB", true },
        { ",5", "", true },        { "3.", "", true },        { "0", "", true },         { "7 ", "", true },
        { "abc", "", false },      { "xyz dB", " dB", false }, { "", "", false },        { " ", "", false },
        { "-", "", false },        { "- 3", "", false },      { ".", "", false },        { ",", "", false },
        { "nan", "", false },      { "-inf", "", false },     { "ms 12", " ms", false }, { "e5", "", false },
        { "--3", "", false },      { "1e1", "", false },      { "12abc", "", false },    { "2k", " Hz", false },
        { "12 ms", "", false },    { "12 ms", " dB", false }, { "1.2.3", "", false },    { "1,5,0", "", false },
        { "1.000,5", "", false },  { "3 -", "", false },      { "12 ms ms", " ms", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueEntryLabel::readsAsNumber(c.text, c.unit), c.number)
            << "\"" << c.text << "\" unit \"" << c.unit << "\"";
}

// One value field as the user meets it: its editable text, its value, and
// how often its owner was told of a change.
struct Field
{
    virtual ~Field() = default;
    virtual juce::Label& text() = 0;
    virtual double value() = 0;
    int heard = 0;
};

struct SliderField : Field, juce::Slider::Listener
{
    explicit SliderField(std::unique_ptr<juce::Slider> s) : slider(std::move(s))
    {
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 20);
        slider->setSize(200, 24);
        slider->addListener(this);
    }
    ~SliderField() override { slider->removeListener(this); }
    juce::Label& text() override { return *widget_input::findChild<juce::Label>(*slider); }
    double value() override { return slider->getValue(); }
    void sliderValueChanged(juce::Slider*) override { ++heard; }
    std::unique_ptr<juce::Slider> slider;
};

struct LabelField : Field, juce::Label::Listener
{
    LabelField()
    {
        label.setRange(-10, 20, 0.5, 1.0);
        label.setValue(12.5);
        label.setEditable(true);
        label.addListener(this);
    }
    ~LabelField() override { label.removeListener(this); }
    juce::Label& text() override { return label; }
    double value() override { return label.getValue(); }
    void labelTextChanged(juce::Label*) override { ++heard; }
    LabelValue label { "gain value", "", " dB" };
};

std::unique_ptr<Field> delaySlider()
{
    auto s = std::make_unique<juce::Slider>("delay slider");
    s->setRange(-50, 50, 0.01);
    s->setTextValueSuffix(" ms");
    auto f = std::make_unique<SliderField>(std::move(s));
    f->slider->setValue(12.5, juce::dontSendNotification);
    return f;
}

std::unique_ptr<Field> lowcutSlider()
{
    auto s = std::make_unique<SliderWithEndPoints>("lowcut slider");
    s->setRange(19, 100, 1);
    s->setTextValueSuffix(" Hz");
    s->setTextAtMinimum(juce::String("Off"));
    auto f = std::make_unique<SliderField>(std::move(s));
    f->slider->setValue(40, juce::dontSendNotification);
    return f;
}

struct Kind
{
    const char* name;
    std::function<std::unique_ptr<Field>()> make;
    double before;
};

struct Typed
{
    const char* text;
    // The value afterwards by field kind (delay, lowcut, gain label); NAN: the old one, unheard.
    double after[3];
};

TEST(ValueEntryLabel, UnreadableTextKeepsTheValueInEveryFieldKind)
{
    const Kind kinds[] = {
        { "slider", delaySlider, 12.5 },
        { "slider with end words", lowcutSlider, 40 },
        { "value label", [] { return std::unique_ptr<Field>(new LabelField()); }, 12.5 },
    };
    const Typed typed[] = {
        { "abc", { NAN, NAN, NAN } },
        { "xyz dB", { NAN, NAN, NAN } },
        { "", { NAN, NAN, NAN } },
        { "-", { NAN, NAN, NAN } },
        { "- 3", { NAN, NAN, NAN } },
        { "nan", { NAN, NAN, NAN } },
        { "ms", { NAN, NAN, NAN } },
        { "off", { NAN, 19, NAN } }, // the word the lowcut slider shows at its minimum
        { "3", { 3, 19, 3 } },        // numbers keep their clamping
        { "-7.25 ms", { -7.25, NAN, NAN } }, // a unit other than the field's is no number
        { "-7.25", { -7.25, 19, -7 } },
        { "60 hz", { NAN, 60, NAN } },
        { "-6.5 dB", { NAN, NAN, -6.5 } },
        { "999", { 50, 100, 20 } },
        // Partly a number: refused whole, not read up to its first other character.
        { "1e1", { NAN, NAN, NAN } },
        { "12abc", { NAN, NAN, NAN } },
        { "2k", { NAN, NAN, NAN } },
        { "1,5x", { NAN, NAN, NAN } },
        // A decimal comma is a point.
        { "1,5", { 1.5, 19, 1.5 } },
        { "-3,25 ms", { -3.25, NAN, NAN } },
        { "45,6 Hz", { NAN, 46, NAN } },
    };
    for (const auto variant : { CORVASTICLookAndFeel::Variant::roomwright, CORVASTICLookAndFeel::Variant::setwright }) {
        CORVASTICLookAndFeel look(variant);
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        for (size_t k = 0; k < std::size(kinds); ++k) {
            for (const auto& t : typed) {
                const auto field = kinds[k].make();
                const juce::String shown = field->text().getText();
                ASSERT_EQ(field->value(), kinds[k].before);
                ASSERT_TRUE(widget_input::type(field->text(), t.text));
                widget_input::pump();
                const std::string where = std::string(kinds[k].name) + " \"" + t.text + "\" "
                                          + (variant == CORVASTICLookAndFeel::Variant::setwright ? "setwright" : "roomwright");
                if (std::isnan(t.after[k])) {
                    EXPECT_EQ(field->value(), kinds[k].before) << where;
                    EXPECT_EQ(field->text().getText(), shown) << where;
                    EXPECT_EQ(field->heard, 0) << where;
                } else {
                    EXPECT_EQ(field->value(), t.after[k]) << where;
                    EXPECT_EQ(field->heard, t.after[k] == kinds[k].before ? 0 : 1) << where;
                }
            }
        }
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
}

// The edit may also end without Return (focus elsewhere, a wheel over the
// slider): the text is dropped the same way.
TEST(ValueEntryLabel, AnEditEndedWithoutReturnDropsUnreadableTextToo)
{
    CORVASTICLookAndFeel look(CORVASTICLookAndFeel::Variant::setwright);
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    const auto field = delaySlider();
    auto& box = field->text();
    box.showEditor();
    ASSERT_NE(box.getCurrentTextEditor(), nullptr);
    box.getCurrentTextEditor()->setText("abc", true);
    box.hideEditor(false);
    widget_input::pump();
    EXPECT_EQ(field->value(), 12.5);
    EXPECT_EQ(field->heard, 0);
    EXPECT_EQ(box.getText(), "12.50 ms");

    box.showEditor();
    box.getCurrentTextEditor()->setText("7", true);
    box.hideEditor(false);
    widget_input::pump();
    EXPECT_EQ(field->value(), 7.0);
    EXPECT_EQ(field->heard, 1);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
