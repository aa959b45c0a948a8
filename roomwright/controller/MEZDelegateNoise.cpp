#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::stopNoise(bool) {}

bool MEZDelegate::startNoise()
{
    return false;
}
