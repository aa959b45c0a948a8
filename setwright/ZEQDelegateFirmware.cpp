// Firmware update, restore and the about box. They arrive with the firmware
// images; until then each reports failure and changes nothing.
#include "setwright/ZEQDelegate.h"

#include "device/zeq_status.h"

int ZEQDelegate::updateZEQ(int)
{
    return ZEQ_ERR_REPLY;
}

int ZEQDelegate::restoreZEQ(bool)
{
    return ZEQ_ERR_REPLY;
}

int ZEQDelegate::updateFirmware()
{
    return ZEQ_ERR_REPLY;
}

void ZEQDelegate::showAbout() {}
