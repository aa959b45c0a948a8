// The "Loudspeaker Setup" command: the loudspeaker-setup dialog for the
// model, then the chosen configuration goes to the device.
#include "setwright/ZEQDelegate.h"

#include "setwright/ZEQAlert.h"
#include "ui/ZEQLoudspeakerSetupDialogFull.h"
#include "ui/ZEQLoudspeakerSetupDialogList.h"

// Returns false only when the dialog is left with an answer other than 1, Continue. Otherwise it
// returns true once setSpeakerConfig has run, whether or not a device took the configuration.
bool ZEQDelegate::changeLoudspeakerSetup(const zeq_speaker_config& current)
{
    const int model = getModelCode();
    if (model == ZEQ_MODEL_577) {
        // Two outputs: one fixed stereo configuration, nothing to choose.
        zeq_speaker_config stereo {};
        // Front left goes to output 1 and front right to 2; the braces above leave the other
        // fields zero.
        stereo.speaker_fmt = 0;
        stereo.fl_map = 1;
        stereo.fr_map = 2;
        setSpeakerConfig(stereo);
        return true;
    }

    std::unique_ptr<juce::Component> shown;
    // Does not own the dialog: it points into the object held by shown and keeps the dialog type
    // that the Component pointer drops.
    ZEQLoudspeakerSetupDialog* dialog = nullptr;
    if (model == ZEQ_MODEL_1089) {
        auto list = std::make_unique<ZEQLoudspeakerSetupDialogList>(model, &current);
        dialog = list.get();
        shown = std::move(list);
    } else {
        auto full = std::make_unique<ZEQLoudspeakerSetupDialogFull>(model, &current,
                                                                    MultiselectComboBox::Variant::setwright);
        dialog = full.get();
        shown = std::move(full);
    }
    if (ZEQAlert::ask("Choose Loudspeaker Setup", "See Chapter 6 of the Owner's Manual", { "Continue", "Cancel" },
                      shown.get())
        != 1)
        return false;
    // Must come before the reset below, which destroys the dialog.
    dialog->getSpeakerConfig(&mirror.setup.speaker);
    shown.reset();
    setSpeakerConfig(mirror.setup.speaker);
    return true;
}
