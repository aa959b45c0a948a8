// The process entry: JUCE's application main loop with Roomwright's
// application object, given arguments that are valid text.
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/ExternalArguments.h"

START_APPLICATION_WITH_EXTERNAL_ARGUMENTS(RoomwrightApplication, "roomwright")
