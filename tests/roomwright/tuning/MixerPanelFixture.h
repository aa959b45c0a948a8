// The mixer pane's processing panels against the real controller at its
// offline start-up state, with the program's look-and-feel, scripted dialogs
// and a listener that records every change code; a mouse that drags a
// slider's thumb; and the same controller holding the simulated device.
#pragma once

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/OfflineController.h"
#include "roomwright/tuning/BMGTCrossoversPanel.h"
#include "roomwright/tuning/CorvasticPanel.h"
#include "roomwright/tuning/SubsonicSubOverheadPanel.h"
#include "roomwright/tuning/ToneControlPanel.h"
#include "support/AppServices.h"
#include "support/PageDriver.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mixerpanels
{
using bytes = std::vector<uint8_t>;

// A mouse on a slider's track: pressed at a value, moved to others, released.
class SliderMouse
{
public:
    explicit SliderMouse(juce::Slider& s) : slider(s) {}

    void press(double value)
    {
        downAt = at(value);
        slider.mouseDown(event(downAt, false));
    }
    void moveTo(double value) { slider.mouseDrag(event(at(value), true)); }
    void release(double value) { slider.mouseUp(event(at(value), true)); }

    // A whole drag through the values.
    void drag(const std::vector<double>& values)
    {
        press(values.front());
        for (size_t i = 1; i < values.size(); ++i)
            moveTo(values[i]);
        release(values.back());
    }

private:
    juce::Point<float> at(double value) const
    {
        return {slider.getPositionOfValue(value), slider.getHeight() * 0.5f};
    }

    juce::MouseEvent event(juce::Point<float> position, bool dragged) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(source, position, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, downAt, now, 1, dragged);
    }

    juce::Slider& slider;
    juce::Point<float> downAt;
};

// The views' recompute marks, all set or all clear.
inline bool anyViewMarked(const MEZDelegate& d)
{
    return d.recomputeOverview || d.recomputeWaterfall || d.recomputeDetail || d.recomputeDistortion ||
           d.recomputeTimeDomain || d.recomputeClarity;
}

inline void clearViewMarks(MEZDelegate& d)
{
    d.recomputeOverview = d.recomputeWaterfall = d.recomputeDetail = false;
    d.recomputeDistortion = d.recomputeTimeDomain = d.recomputeClarity = false;
}

// The four panels as the mixer pane stacks them, top to bottom.
struct PanelStack
{
    explicit PanelStack(MEZDelegate* d) : subsonic(d), tone(d), bmgt(d), upmix(d) {}

    // What the mixer pane does when it is built and on ChangeMixer.
    void refresh()
    {
        subsonic.refresh();
        subsonic.updateEnabled();
        tone.refresh();
        bmgt.refresh();
        bmgt.updateEnabled();
        upmix.refresh();
    }

    // Each panel with the height the mixer pane gives it.
    std::vector<std::pair<juce::Component*, int>> panels()
    {
        return {{&subsonic, 40}, {&tone, 86}, {&bmgt, 164}, {&upmix, 108}};
    }

    SubsonicSubOverheadPanel subsonic;
    ToneControlPanel tone;
    BMGTCrossoversPanel bmgt;
    CorvasticPanel upmix;
};

class PanelFixture : public ::testing::Test
{
protected:
    PanelFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        startOffline(delegate);
        delegate.addListener(&listener);
    }

    ~PanelFixture() override
    {
        delegate.removeListener(&listener);
        delegate.releaseRenderers();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // Measurement settings in both copies, as an applied measurement set-up leaves them.
    void setLoudspeakers(int count, uint64_t subwoofers)
    {
        for (MeasurementSettings* m : {&delegate.project.measurement, &currentProject.measurement}) {
            m->nchan_spk = count;
            m->subs = subwoofers;
        }
    }

    template <typename T = juce::Component>
    T& child(juce::Component& panel, const juce::String& name, int nth = 0)
    {
        T* c = pagedriver::find<T>(panel, name, nth);
        if (c == nullptr)
            throw std::runtime_error(("no child " + name).toStdString());
        return *c;
    }

    AppServices services;
    ScriptedDialogs dialogs;
    CORVASTICLookAndFeel lookAndFeel;
    MEZDelegate delegate;
    RecordingListener listener;
};

// The same with the controller holding the simulated device, which holds the
// applied mixer; the request log starts empty.
class OnlinePanelFixture : public PanelFixture
{
protected:
    void SetUp() override
    {
        socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        ASSERT_TRUE(sim.start(socket)) << sim.error();
        ASSERT_EQ(zeq_open(&deviceRecord, 115200), 0);
        attachConnectedDevice();
        sentMixer = currentMixer;
        sim.clearLog();
    }

    void TearDown() override
    {
        closeConnectedDevice();
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }

    // The payloads received since the last call, and the log emptied.
    std::vector<bytes> takeRequests()
    {
        std::vector<bytes> out;
        for (const auto& r : sim.requests())
            out.push_back(r.payload);
        sim.clearLog();
        return out;
    }

    std::string socket;
    zeqtest::ZeqSim sim;
};

// The device's codes: gains in 0.05 dB steps with 1920 for 0 dB, low byte first.
inline bytes gainBytes(float dB)
{
    const int code = (int)std::lround(dB * 20.0f + 1920.0f);
    return {(uint8_t)(code & 0xFF), (uint8_t)(code >> 8)};
}

inline bytes join(bytes head, const bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
} // namespace mixerpanels
