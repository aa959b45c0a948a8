#include "roomwright/controller/MEZDelegate.h"

float MEZDelegate::testSweep(int)
{
    return 100.0f;
}

bool MEZDelegate::testMeasurement()
{
    return false;
}
