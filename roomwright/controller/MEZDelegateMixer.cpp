#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::selectDspPreset(int) {}
