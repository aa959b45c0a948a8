// A fixed-layout panel built against the real controller at its offline
// start-up state, with the program's look-and-feel, scripted dialogs and a
// listener that records every change code; the checks every panel shares.
#pragma once

#include "PanelProbe.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/OfflineController.h"
#include "support/AppServices.h"
#include "support/RecordingListener.h"
#include "support/Screens.h"
#include "support/ScriptedDialogs.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// A row of a sample table: the child at an index of the panel.
struct ChildSample
{
    int index;
    const char* name;
    const char* text;
    juce::Rectangle<int> bounds;
};

// A slider named so (the nth of that name) and its start value and text.
struct StartValue
{
    const char* name;
    int nth;
    double value;
    const char* text; // null: not checked
};

// A slider named so (the nth of that name): its range, step, suffix and text box.
struct SliderSpec
{
    const char* name;
    int nth;
    double minimum, maximum, step;
    const char* suffix;
    int boxWidth;
};

// A label named so (the nth of that name): its text, font height and alignment.
struct LabelSpec
{
    const char* name;
    int nth;
    const char* text;
    float height;
    int justification;
};

template <typename Panel>
class PanelTest : public ::testing::Test
{
protected:
    PanelTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        startOffline(delegate);
        delegate.addListener(&listener);
    }

    ~PanelTest() override
    {
        delegate.removeListener(&listener);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    std::unique_ptr<Panel> make() { return std::make_unique<Panel>(&delegate); }

    // Every child in a table of samples, by index.
    static void expectSamples(juce::Component& panel, const std::vector<ChildSample>& samples)
    {
        for (const auto& s : samples)
        {
            SCOPED_TRACE(s.index);
            ASSERT_LT(s.index, panel.getNumChildComponents());
            auto* child = panel.getChildComponent(s.index);
            EXPECT_EQ(child->getName(), s.name);
            EXPECT_EQ(panelprobe::textOf(child), s.text);
            EXPECT_EQ(child->getBounds(), s.bounds);
        }
    }

    // Labels in typeface style "Regular", not editable.
    static void expectLabels(juce::Component& panel, const std::vector<LabelSpec>& specs)
    {
        for (const auto& c : specs)
        {
            SCOPED_TRACE(juce::String(c.name) + " " + juce::String(c.nth));
            auto* l = pagedriver::find<juce::Label>(panel, c.name, c.nth);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->getText(), c.text);
            EXPECT_FLOAT_EQ(l->getFont().getHeight(), c.height);
            EXPECT_EQ(l->getFont().getTypefaceStyle(), "Regular");
            EXPECT_EQ(l->getJustificationType().getFlags(), c.justification);
            EXPECT_FALSE(l->isEditable());
        }
    }

    // Linear horizontal sliders with an editable text box on the right, 20 high.
    static void expectSliders(juce::Component& panel, const std::vector<SliderSpec>& specs)
    {
        for (const auto& c : specs)
        {
            SCOPED_TRACE(juce::String(c.name) + " " + juce::String(c.nth));
            auto* s = pagedriver::find<juce::Slider>(panel, c.name, c.nth);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getSliderStyle(), juce::Slider::LinearHorizontal);
            EXPECT_EQ(s->getTextBoxPosition(), juce::Slider::TextBoxRight);
            EXPECT_TRUE(s->isTextBoxEditable());
            EXPECT_DOUBLE_EQ(s->getMinimum(), c.minimum);
            EXPECT_DOUBLE_EQ(s->getMaximum(), c.maximum);
            EXPECT_DOUBLE_EQ(s->getInterval(), c.step);
            EXPECT_EQ(s->getTextValueSuffix(), c.suffix);
            EXPECT_EQ(s->getTextBoxWidth(), c.boxWidth);
            EXPECT_EQ(s->getTextBoxHeight(), 20);
        }
    }

    // The listed start values, and every other slider at 0 (its
    // range's value nearest 0 being 0); toggles off, nothing selected.
    static void expectStartValues(juce::Component& panel, const std::vector<StartValue>& listed)
    {
        std::vector<juce::Slider*> seen;
        for (const auto& v : listed)
        {
            SCOPED_TRACE(v.name);
            auto* s = pagedriver::find<juce::Slider>(panel, v.name, v.nth);
            ASSERT_NE(s, nullptr);
            EXPECT_NEAR(s->getValue(), v.value, 1e-9);
            if (v.text != nullptr)
                EXPECT_EQ(pagedriver::textOf(*s), v.text);
            seen.push_back(s);
        }
        for (auto* s : panelprobe::childrenOf<juce::Slider>(panel))
        {
            SCOPED_TRACE(s->getName());
            EXPECT_NEAR(s->getValue(), panelprobe::nearestToZero(*s), 1e-9);
            if (std::find(seen.begin(), seen.end(), s) == seen.end())
                EXPECT_NEAR(s->getValue(), 0.0, 1e-9);
        }
        for (auto* b : panelprobe::childrenOf<juce::ToggleButton>(panel))
            EXPECT_FALSE(b->getToggleState()) << b->getButtonText();
        for (auto* cb : panelprobe::childrenOf<juce::ComboBox>(panel))
        {
            EXPECT_EQ(cb->getSelectedId(), 0) << cb->getName();
            EXPECT_EQ(cb->getText(), "") << cb->getName();
            EXPECT_FALSE(cb->isTextEditable());
        }
        for (auto* m : panelprobe::childrenOf<MultiselectComboBox>(panel))
        {
            EXPECT_EQ(m->getNumItems(), 0) << m->getName();
            EXPECT_EQ(m->getText(), "") << m->getName();
            EXPECT_TRUE(m->allowEmptySelection);
        }
    }

    // A second panel, built while the controller holds other settings, is
    // the same child by child and pixel by pixel.
    void expectSameUnderOtherState()
    {
        auto first = make();
        const auto firstLines = panelprobe::describeAll(*first);
        const auto firstImage = first->createComponentSnapshot(first->getLocalBounds());

        delegate.project.noise.mode = 2;
        delegate.project.noise.type = 13;
        delegate.project.noise.freq_Hz = 250.0f;
        delegate.project.mixer.trm_on = 1;
        delegate.project.mixer.apply_corvastic = 1;
        delegate.project.mixer.mono_upmix = 1;
        delegate.project.mixer.broadcast_upmix = 1;
        delegate.project.mixer.apply_tc = 1;
        delegate.project.mixer.bass_freq = 120.0f;
        delegate.mixerLocked = true;
        auto second = make();
        EXPECT_EQ(panelprobe::describeAll(*second), firstLines);
        const auto secondImage = second->createComponentSnapshot(second->getLocalBounds());
        ASSERT_EQ(firstImage.getBounds(), secondImage.getBounds());
        int differing = 0;
        for (int y = 0; y < firstImage.getHeight(); ++y)
            for (int x = 0; x < firstImage.getWidth(); ++x)
                differing += firstImage.getPixelAt(x, y) != secondImage.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }

    // A user moves every control: no controller state changes, no change
    // code, no dialog but the combo boxes' menus.
    void expectNoEffectOutside(juce::Component& panel)
    {
        const ProjectState working = delegate.project;
        const ProjectState applied = currentProject;
        const bool locked = delegate.mixerLocked;
        const auto before = panelprobe::describeAll(panel);

        panelprobe::moveEveryControl(panel, dialogs);

        EXPECT_NE(panelprobe::describeAll(panel), before); // the controls did move
        EXPECT_EQ(std::memcmp(&working, &delegate.project, sizeof working), 0);
        EXPECT_EQ(std::memcmp(&applied, &currentProject, sizeof applied), 0);
        EXPECT_EQ(delegate.mixerLocked, locked);
        EXPECT_FALSE(delegate.noiseRunning);
        EXPECT_TRUE(listener.changes.empty());
        for (const auto& r : dialogs.requests())
            EXPECT_EQ(r.kind, ScriptedDialogs::Kind::menu);
    }

    // The panel shown in a window of its own, for review.
    static juce::Image showAndSave(juce::Component& panel, const juce::String& name)
    {
        auto image = screens::showAndSave(panel, name);
        EXPECT_TRUE(image.isValid());
        return image;
    }

    // Pixels of the colour within an area of an image.
    static int countPixels(const juce::Image& image, juce::Rectangle<int> area,
                           const std::function<bool(juce::Colour)>& match)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += match(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    }

    static bool isBackground(juce::Colour c) { return c.getARGB() == 0xff333333; }
    static bool isWhiteText(juce::Colour c) { return c.getBrightness() > 0.85f; }

    AppServices services;
    ScriptedDialogs dialogs;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    RecordingListener listener;
};
