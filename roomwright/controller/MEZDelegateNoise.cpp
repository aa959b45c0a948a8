#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::stopNoise(bool) {}
