#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::revertToZEQ(bool) {}
