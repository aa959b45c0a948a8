#include "roomwright/controller/MEZDelegate.h"

bool MEZDelegate::openMeasurement()
{
    return false;
}

bool MEZDelegate::saveMeasurement()
{
    return true;
}

bool MEZDelegate::saveMeasurementAs()
{
    return saveMeasurement();
}
