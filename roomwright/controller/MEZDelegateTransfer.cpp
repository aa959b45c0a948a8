#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::sendToZEQ(bool) {}
