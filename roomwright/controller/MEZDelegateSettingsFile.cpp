#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::revertToZEQ(bool) {}

void MEZDelegate::revertToSaved() {}

void MEZDelegate::revertMixerToSaved() {}

void MEZDelegate::resetMixer() {}

void MEZDelegate::importZEQFile() {}

bool MEZDelegate::exportZEQFile()
{
    return false;
}
