// The "Loudspeaker Setup" command: the loudspeaker-setup dialog for the
// model, then the chosen configuration goes to the device.
#include "setwright/ZEQDelegate.h"

#include "setwright/ZEQAlert.h"

#if __has_include("ui/ZEQLoudspeakerSetupDialogFull.h")
#include "ui/ZEQLoudspeakerSetupDialogFull.h"
#include "ui/ZEQLoudspeakerSetupDialogList.h"
#define ZEQ_HAVE_SETUP_DIALOGS 1
#endif

bool ZEQDelegate::changeLoudspeakerSetup(const zeq_speaker_config& current)
{
    const int model = getModelCode();
    if (model == ZEQ_MODEL_577) {
        // Two outputs: one fixed stereo configuration, nothing to choose.
        zeq_speaker_config stereo {};
        stereo.speaker_fmt = 0;
        stereo.fl_map = 1;
        stereo.fr_map = 2;
        setSpeakerConfig(stereo);
        return true;
    }
#ifdef ZEQ_HAVE_SETUP_DIALOGS
    std::unique_ptr<ZEQLoudspeakerSetupDialog> dialog;
    if (model == ZEQ_MODEL_1089)
        dialog = std::make_unique<ZEQLoudspeakerSetupDialogList>(model, &current);
    else
        dialog = std::make_unique<ZEQLoudspeakerSetupDialogFull>(model, &current);
    if (ZEQAlert::ask("Choose Loudspeaker Setup", "See Chapter 6 of the Owner's Manual", { "Continue", "Cancel" },
                      dialog.get())
        != 1)
        return false;
    zeq_speaker_config chosen;
    dialog->getSpeakerConfig(&chosen);
    dialog.reset();
    setSpeakerConfig(chosen);
    return true;
#else
    (void)current;
    ZEQAlert::ask("Choose Loudspeaker Setup", "See Chapter 6 of the Owner's Manual", { "Continue", "Cancel" });
    return false;
#endif
}
