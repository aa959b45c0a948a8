// The programs' file chooser: the toolkit's browser in a box of the
// programs' look, listing regular files of the asked type and folders only.
// A full path typed to an existing file of that type and Return take it at
// once. Modal on the message thread.
#pragma once

#include "ui/Dialogs.h"

namespace FileChooserBox {

// Shows the chooser for the request; the chosen file or folder, an empty
// File when cancelled.
juce::File run(const FileRequest& request);

} // namespace FileChooserBox
