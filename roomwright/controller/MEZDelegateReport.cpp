#include "roomwright/controller/MEZDelegate.h"

bool MEZDelegate::saveReport()
{
    return false;
}
