/*
 * Fills a fixed table of names from the sound engine's device list, with the count clamped to what
 * the table holds.
 */
#include "roomwright/audio/AudioDeviceNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void copyAudioDeviceNames(char (&names)[kDeviceNameCount][kDeviceNameSize], int32_t& count,
                          const playrec_device_list& list)
{
    // Comes before the copy, so bytes behind a name's terminator stay '0' too.
    std::memset(names, '0', sizeof names);
    count = std::max(0, std::min(list.count, kDeviceNameCount));
    for (int i = 0; i < count; ++i)
        std::snprintf(names[i], kDeviceNameSize, "%s",
                      list.devices[i].info != nullptr ? list.devices[i].info->name : "");
}
