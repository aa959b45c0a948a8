// The group and selection editors against the real controller, offline:
// built directly, or through the controller's runner with the dialog seam
// answering.
#pragma once

#include "../controller/mixer_support.h"
#include "support/PageDriver.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"
#include "ui/MultiselectComboBox.h"

#include <cstring>
#include <stdexcept>

namespace groupstest
{
constexpr int kOk = 1, kCancel = 0;

template <class Record> bool sameRecord(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class EditorFixture : public mixertest::MixerFixture
{
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        delegate.addListener(&changes);
    }

    void TearDown() override
    {
        delegate.removeListener(&changes);
        MixerFixture::TearDown();
    }

    // The working display state made the applied one, as after start-up.
    void applyWorking() { currentProject.display = delegate.project.display; }

    int displayChanges() const
    {
        int n = 0;
        for (int c : changes.changes)
            n += c == MEZDelegate::ChangeDisplay;
        return n;
    }

    template <class T = juce::Component> T& child(juce::Component& root, const juce::String& name)
    {
        T* found = pagedriver::find<T>(root, name);
        if (found == nullptr)
            throw std::runtime_error(("no child " + name).toStdString());
        return *found;
    }

    // Ticks or unticks a list entry as the user does: through its popup.
    void tick(MultiselectComboBox& list, int itemId)
    {
        dialogs.expectMenu(itemId);
        list.showPopup();
        pagedriver::settle();
    }

    // Types into a name editor as the user does: every key reaches the listeners.
    static void type(juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText(text, true);
        pagedriver::settle();
    }

    ScriptedDialogs dialogs;
    RecordingListener changes;
};
} // namespace groupstest
