/*
 * Closes the device link on destruction; network bytes are zeros.
 */
#include "setwright/ZEQDelegate.h"

#include <cstring>

ZEQDelegate::ZEQDelegate() = default;

ZEQDelegate::~ZEQDelegate()
{
    closeDevice();
}

void ZEQDelegate::getNetwork(uint8_t out[11]) const
{
    // Here sizeof(out) would be a pointer's size.
    std::memset(out, 0, 11);
}
