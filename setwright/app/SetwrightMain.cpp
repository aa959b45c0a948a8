// Setwright's entry point.
#include "setwright/ZEQControllerApplication.h"

START_JUCE_APPLICATION(ZEQControllerApplication)
