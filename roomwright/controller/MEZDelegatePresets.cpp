#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <cstring>

void MEZDelegate::markProjectSaved()
{
    std::memcpy(&savedProject, &currentProject, sizeof savedProject);
}
