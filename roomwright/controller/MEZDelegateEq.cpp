#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MixerEqSections.h"

int MEZDelegate::removeOrphanSections()
{
    return removeEqOrphanSections(currentMixer, currentProject.measurement.nchan_spk);
}
