// A controller listener that records the change codes it receives, and can
// run something of the test's own on each.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <functional>
#include <vector>

class RecordingListener : public MEZDelegate::Listener
{
public:
    void delegateChanged(int change) override
    {
        changes.push_back(change);
        if (onChange)
            onChange(change);
    }

    std::vector<int> changes;
    std::function<void(int)> onChange;
};
