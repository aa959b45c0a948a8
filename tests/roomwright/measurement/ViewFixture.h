// An analysis view against the real controller at its offline start-up
// state, with a synthetic measurement on demand, the program's look-and-feel,
// scripted dialogs and a listener that records every change code.
#pragma once

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/OfflineController.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/InlineTaskRunner.h"
#include "support/PageDriver.h"
#include "support/RecordingListener.h"
#include "support/Screens.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/GraphDisplay.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <vector>

class ViewTest : public ::testing::Test
{
protected:
    ViewTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        dropMeasurement();
        startOffline(delegate);
        delegate.addListener(&listener);
    }

    ~ViewTest() override
    {
        delegate.removeListener(&listener);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        dropMeasurement();
    }

    static void dropMeasurement()
    {
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;
    }

    // A measurement through the room with the processing off, so that the
    // curves show the room alone, and views that show responses only (the
    // Detail view the first position); working and applied copies equal.
    void measure(const SyntheticRoom& room)
    {
        synthetic::makeMeasurement(delegate, room);
        currentProject.overview.mic = 0;
        currentProject.overview.eq_show = 0;
        currentProject.overview.mean = 0;
        currentProject.overview.phantom = 0;
        currentProject.detail.mic_plot = 1;
        currentProject.detail.eq_plot = 0;
        currentProject.detail.mic_mean_plot = 0;
        currentMixer.apply_trim = 0;
        currentMixer.apply_eq = 0;
        currentMixer.apply_tc = 0;
        currentMixer.apply_bm = 0;
        currentMixer.bass_hp_Hz = 0.0f;
        delegate.updateCalibrationParams(false);
        delegate.project = currentProject;
    }

    // Loudspeakers at different levels and delays, each with a bell.
    static SyntheticRoom room(int speakers, int positions, uint64_t subs = 0)
    {
        SyntheticRoom r;
        r.speakers = speakers;
        r.positions = positions;
        r.subs = subs;
        r.path = [](int position, int speaker) {
            SyntheticPath path;
            path.delay = 100 + 17 * speaker + 5 * position;
            path.gain = 1.0f / (1.0f + 0.15f * (float)speaker + 0.1f * (float)position);
            path.bell_Hz = 150.0f * (float)(1 + speaker % 6);
            path.bell_dB = -5.0f;
            path.bell_Q = 2.0f;
            return path;
        };
        return r;
    }

    // A bell in equaliser slot 0 of loudspeaker c, in both copies.
    void addBell(int c, float freqHz)
    {
        for (MixerState* m : { &delegate.project.mixer, &currentMixer }) {
            m->eq[c][0] = EqSlot { 5, freqHz, -4.0f, 2.0f }; // a bell
            m->apply_eq = 1;
        }
    }

    // The view in a window of its own, painted and saved; its image.
    static juce::Image showAndSave(juce::Component& view, const juce::String& name)
    {
        auto image = screens::showAndSave(view, name);
        EXPECT_TRUE(image.isValid());
        return image;
    }

    // The drawing rules of a frequency view's screenshot: the view's
    // background outside the plot area, the grid line at 1 kHz where no curve
    // covers it, and a mean curve in half-transparent yellow over the
    // background (0x80ffff00 over 0xff333333).
    static void expectFrameDrawing(const GraphDisplay& plot, const juce::Image& image)
    {
        const auto area = plot.plotArea() + plot.getPosition();
        for (auto p : {juce::Point<int>(2, 80), juce::Point<int>(4, 300), juce::Point<int>(700, 70)})
            EXPECT_EQ(image.getPixelAt(p.x, p.y).getARGB(), 0xff333333u) << p.toString();
        const int x1k = plot.getX() + (int)plot.xToPixel(1.0);
        int grid = 0;
        for (int y = area.getY() + 1; y < area.getBottom() - 1; ++y)
            grid += image.getPixelAt(x1k, y).getARGB() == 0xff808080u ? 1 : 0;
        EXPECT_GT(grid, area.getHeight() / 3);
        int yellow = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x) {
                const auto c = image.getPixelAt(x, y);
                yellow += std::abs(c.getRed() - 0x99) <= 3 && std::abs(c.getGreen() - 0x99) <= 3
                                  && std::abs(c.getBlue() - 0x19) <= 3
                              ? 1
                              : 0;
            }
        EXPECT_GT(yellow, 100);
    }

    // One row per control, in construction order: component name, text
    // (labels and toggles) and bounds.
    struct Child
    {
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
    };

    // The controls in order, each of its kind's style, then the plot.
    static void expectControls(juce::Component& view, const std::vector<Child>& children, const GraphDisplay* plot)
    {
        ASSERT_EQ(view.getNumChildComponents(), (int)children.size() + 1);
        for (size_t i = 0; i < children.size(); ++i) {
            auto* c = view.getChildComponent((int)i);
            SCOPED_TRACE(children[i].name);
            EXPECT_EQ(c->getName(), children[i].name);
            EXPECT_EQ(c->getBounds(), children[i].bounds);
            if (auto* l = dynamic_cast<juce::Label*>(c)) {
                EXPECT_EQ(l->getText(), children[i].text);
                EXPECT_FLOAT_EQ(l->getFont().getHeight(), 15.0f);
                EXPECT_EQ(l->getFont().getTypefaceStyle(), "Regular");
                EXPECT_EQ(l->getJustificationType(), juce::Justification::centredRight);
                EXPECT_FALSE(l->isEditable());
            } else if (auto* b = dynamic_cast<juce::ToggleButton*>(c)) {
                EXPECT_EQ(b->getButtonText(), children[i].text);
            } else if (auto* box = dynamic_cast<MenuComboBox*>(c)) {
                EXPECT_FALSE(box->isTextEditable());
                EXPECT_EQ(box->getTextWhenNoChoicesAvailable(), "(no choices)");
                EXPECT_EQ(box->getTextWhenNothingSelected(), "");
                EXPECT_EQ(box->getJustificationType(), juce::Justification::centredLeft);
            } else if (auto* list = dynamic_cast<MultiselectComboBox*>(c)) {
                EXPECT_EQ(list->getText(), "");
            } else {
                ADD_FAILURE() << "unexpected kind of control";
            }
        }
        EXPECT_EQ(view.getChildComponent((int)children.size()), plot);
    }

    int count(int change) const
    {
        int n = 0;
        for (int c : listener.changes)
            n += c == change ? 1 : 0;
        return n;
    }

    AppServices services;
    InlineTaskRunner runner;
    FatalExitTrap trap;
    ScriptedDialogs dialogs;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    RecordingListener listener;
};
