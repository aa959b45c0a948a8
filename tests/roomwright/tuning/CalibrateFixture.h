// The tuning page's selection panel against the real controller at its
// offline start-up state, with the analysis views' fixture (synthetic
// measurement, scripted dialogs, recorded change codes) and helpers that
// reach the panel's own controls and tick list entries as a user does.
#pragma once

#include "roomwright/measurement/ViewFixture.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "ui/DoubleSlider.h"
#include "ui/LabelValue.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

class CalibrateTest : public ViewTest
{
protected:
    static constexpr int kPanelWidth = 1000, kPanelHeight = 700;

    void makePanel()
    {
        panel = std::make_unique<CalibrateComponent>(&delegate);
        panel->setSize(kPanelWidth, kPanelHeight);
    }

    // Both copies, as an applied measurement set-up leaves them: n
    // loudspeakers and m positions named "S1".. and "M1"...
    void setCounts(int n, int m)
    {
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            p->measurement.nchan_spk = n;
            p->measurement.nchan_mic = m;
            for (int k = 0; k < kMaxSpeakers; ++k)
                std::snprintf(p->measurement.names_spk[k], kNameSize, "S%d", k + 1);
            for (int k = 0; k < kMaxMicPositions; ++k)
                std::snprintf(p->measurement.names_mic[k], kNameSize, "M%d", k + 1);
        }
    }

    // The nth direct child of the panel with that name (views have their own).
    template <typename T = juce::Component>
    T& control(const juce::String& name, int nth = 0)
    {
        for (auto* c : panel->getChildren())
            if (c->getName() == name)
                if (auto* t = dynamic_cast<T*>(c); t != nullptr && nth-- == 0)
                    return *t;
        throw std::runtime_error(("no control " + name).toStdString());
    }

    MultiselectComboBox& speakers() { return control<MultiselectComboBox>("loudspeaker select combo box"); }
    MultiselectComboBox& microphones() { return control<MultiselectComboBox>("microphone select combo box"); }
    LabelValue& maxIrLength() { return control<LabelValue>("Max IR length"); }
    DoubleSlider& irWindow() { return control<DoubleSlider>("IR start stop"); }
    DoubleSlider& largeOffsetWindow() { return control<DoubleSlider>("Time Domain IR", 0); }
    DoubleSlider& timeDomainWindow() { return control<DoubleSlider>("Time Domain IR", 1); }

    // Chooses a list entry in its popup; the flip and its notification come later.
    void tick(MultiselectComboBox& list, int id)
    {
        dialogs.expectMenu(id);
        list.showPopup();
        for (int i = 0; i < 3; ++i)
            pagedriver::settle();
    }

    std::unique_ptr<CalibrateComponent> panel;
};
