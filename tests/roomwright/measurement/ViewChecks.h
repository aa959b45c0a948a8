// Checks shared by the Decay, Time Domain and Distortion view tests: the
// curve names a view shows, its direct-sound window, and its controls'
// names, texts and bounds in construction order.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "support/PageDriver.h"
#include "ui/DoubleSlider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewchecks
{
inline std::vector<std::string> namesOf(const AnalysisView& view)
{
    std::vector<std::string> out;
    for (int i = 0; i < view.getNumCurves(); ++i)
        out.push_back(view.getCurve(i).name.toStdString());
    return out;
}

inline DoubleSlider& windowOf(juce::Component& view)
{
    return *pagedriver::find<DoubleSlider>(view, "Direct Sound Range");
}

struct Control
{
    const char* name;
    const char* text; // labels and toggles
    juce::Rectangle<int> bounds;
};

// The controls in order, then the plot.
inline void expectLayout(AnalysisView& view, const std::vector<Control>& controls)
{
    ASSERT_EQ(view.getNumChildComponents(), (int)controls.size() + 1);
    for (size_t i = 0; i < controls.size(); ++i) {
        auto* c = view.getChildComponent((int)i);
        SCOPED_TRACE(controls[i].name);
        EXPECT_EQ(c->getName(), controls[i].name);
        EXPECT_EQ(c->getBounds(), controls[i].bounds);
        if (auto* l = dynamic_cast<juce::Label*>(c)) {
            EXPECT_EQ(l->getText(), controls[i].text);
            EXPECT_FLOAT_EQ(l->getFont().getHeight(), 15.0f);
            EXPECT_EQ(l->getJustificationType(), juce::Justification::centredRight);
        }
        if (auto* b = dynamic_cast<juce::ToggleButton*>(c))
            EXPECT_EQ(b->getButtonText(), controls[i].text);
        if (auto* box = dynamic_cast<juce::ComboBox*>(c)) {
            EXPECT_FALSE(box->isTextEditable());
            EXPECT_EQ(box->getTextWhenNoChoicesAvailable(), "(no choices)");
        }
    }
    EXPECT_EQ(view.getChildComponent((int)controls.size()), view.getGraph());
}
} // namespace viewchecks
