// Setwright's entry point, given arguments that are valid text.
#include "setwright/ZEQControllerApplication.h"
#include "ui/ExternalArguments.h"

START_APPLICATION_WITH_EXTERNAL_ARGUMENTS(ZEQControllerApplication, "setwright")
