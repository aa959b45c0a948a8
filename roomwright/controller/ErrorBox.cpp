/*
 * Passes the message to the shared dialogs as a one-button alert.
 */
#include "roomwright/controller/ErrorBox.h"

#include "ui/Dialogs.h"

void showErrorBox(const juce::String& message)
{
    Dialogs::get().alert({ juce::MessageBoxIconType::WarningIcon, "ERROR!", message, { { "OK", 1, {} } } });
}
