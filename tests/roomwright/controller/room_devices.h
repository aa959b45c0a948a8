// Finds the simulated room among the sound cards the controller lists.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "roomwright/controller/MEZDelegate.h"

namespace zeqtest {

// Lists the devices into `names` and sets `in`/`out` to the room client's
// indices, -1 where it is missing. A loaded server can list the room's ports
// a moment after its client started (or while the last test's room is still
// leaving), so a missing room is looked for again for a few seconds.
inline bool findRoomDevices(MEZDelegate& delegate, DeviceNameLists& names, const std::string& client, int& in,
                            int& out)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        delegate.getAudioDeviceNames(names);
        in = out = -1;
        for (int i = 0; i < names.input_count; ++i)
            if (client == names.input_names[i])
                in = i;
        for (int i = 0; i < names.output_count; ++i)
            if (client == names.output_names[i])
                out = i;
        if (in >= 0 && out >= 0)
            return true;
    }
    return false;
}

} // namespace zeqtest
