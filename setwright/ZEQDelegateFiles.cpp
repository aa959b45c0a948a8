// Settings files: open, save, save as, revert to saved and revert to the
// start-up settings. They arrive with the settings-file dialogs; until then
// each does nothing.
#include "setwright/ZEQDelegate.h"

void ZEQDelegate::openSettings() {}
void ZEQDelegate::saveSettings() {}
void ZEQDelegate::saveSettingsAs() {}
void ZEQDelegate::revertToSaved() {}
void ZEQDelegate::revertToInitial() {}
