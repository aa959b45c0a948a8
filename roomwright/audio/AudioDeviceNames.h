// The sound engine's device tables copied into a project's name lists.
#pragma once

#include "common/playrec.h"
#include "roomwright/controller/ProjectState.h"

#include <cstdint>

// At most kDeviceNameCount names, each cut to kDeviceNameSize - 1 bytes and
// terminated; every unused slot is filled with '0' characters, as stored
// projects have always held them.
void copyAudioDeviceNames(char (&names)[kDeviceNameCount][kDeviceNameSize], int32_t& count,
                          const playrec_device_list& list);
