/*
 * Fills ten name rows from the preset table that the mode picks out of the working project, and
 * copies them back on request. flags() and names() choose the table by the same three modes, so a
 * non-null flags() also vouches for names(). Edits stay in the toggles and text boxes until
 * storePresets runs; dropping the dialog before that leaves the project as it was.
 */
#include "roomwright/tuning/AuralizationDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/PresetNames.h"

namespace
{
constexpr int kWidth = 350;
constexpr int kRowPitch = 32, kTopMargin = 24, kBottomMargin = 16;
constexpr int kToggleX = 48, kToggleWidth = 64;
constexpr int kEditorX = 120, kEditorWidth = 200;
constexpr int kRowHeight = 24;
} // namespace

AuralizationDialog::AuralizationDialog(MEZDelegate& d, int m) : delegate(d), mode(m)
{
    // An unknown mode gives null: the rows are still built, but they get no values and are not
    // made visible.
    const int32_t* on = flags();
    for (int r = 0; r < kRows; ++r) {
        juce::ToggleButton& toggle = toggles[(size_t)r];
        juce::TextEditor& editor = editors[(size_t)r];
        toggle.setButtonText("Name");
        toggle.setComponentID("on " + juce::String(r + 1));
        toggle.addListener(this);
        toggle.setBounds(kToggleX, kTopMargin + kRowPitch * r, kToggleWidth, kRowHeight);
        editor.setComponentID("name " + juce::String(r + 1));
        editor.setMultiLine(false);
        editor.setTooltip("Group name");
        // Escape and Return belong to the window's buttons.
        editor.setEscapeAndReturnKeysConsumed(false);
        editor.setBounds(kEditorX, kTopMargin + kRowPitch * r, kEditorWidth, kRowHeight);
        if (on != nullptr) {
            toggle.setToggleState(on[r] != 0, juce::dontSendNotification);
            editor.setText(presetnames::read(names()[r]), false);
            addAndMakeVisible(toggle);
            addAndMakeVisible(editor);
        }
    }
    // Ten rows make 10 * 32 + 24 + 16 = 360 pixels; an unknown mode leaves just the margins, 40.
    const int shown = on != nullptr ? kRows : 0;
    setSize(kWidth, shown * kRowPitch + kTopMargin + kBottomMargin);
}

int32_t* AuralizationDialog::flags()
{
    switch (mode) {
    case 0: return delegate.project.noise.auralization_on;
    case 1: return delegate.project.display.spk_auto_link_show;
    case 2: return delegate.project.display.preset_on;
    default: return nullptr;
    }
}

char (*AuralizationDialog::names())[kNameSize]
{
    switch (mode) {
    case 0: return delegate.project.noise.auralization_name;
    case 1: return delegate.project.display.spk_auto_link_name;
    case 2: return delegate.project.display.preset_name;
    default: return nullptr;
    }
}

void AuralizationDialog::storePresets()
{
    int32_t* on = flags();
    if (on == nullptr)
        return;
    for (int r = 0; r < kRows; ++r) {
        on[r] = toggles[(size_t)r].getToggleState() ? 1 : 0;
        presetnames::store(names()[r], editors[(size_t)r].getText());
    }
    // Applied once, after the last row is in. The auralization table lies in the noise record, the
    // tables of modes 1 and 2 both in the display record.
    if (mode == 0)
        delegate.setNoiseSettings(delegate.project.noise);
    else
        delegate.setDisplayState(delegate.project.display);
}
