// The process entry: JUCE's application main loop with Roomwright's application object.
#include "roomwright/controller/RoomwrightApplication.h"

START_JUCE_APPLICATION(RoomwrightApplication)
