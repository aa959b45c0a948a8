// The programs' file chooser: the toolkit's browser in a box of the
// programs' look, listing regular files of the asked type and folders only.
// Each entry stands for the file of its name in the folder shown. Return in
// the name box takes the file named there at once (a name, or a full path):
// opening, also with the type's extension when the name lacks it, or says
// that no such file exists. Every chooser opens with the cursor in the name
// box. Modal on the message thread.
#pragma once

#include "ui/Dialogs.h"

namespace FileChooserBox {

// Shows the chooser for the request; the chosen file or folder, an empty
// File when cancelled.
juce::File run(const FileRequest& request);

} // namespace FileChooserBox
