// The settings a simulated ZEQ device holds: the value bytes of every
// parameter written to it, by group, id and index bytes, as they travel on
// the wire. A value never written reads as the device's factory value.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace zeqtest {

struct ZeqSimParams {
    // Key: group, id, then the index bytes (none, one, or output and cell).
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> values;
    int applies = 0; // apply-presets commands received

    static std::vector<uint8_t> key(int group, int id, const std::vector<uint8_t> &index = {})
    {
        std::vector<uint8_t> k = {(uint8_t)group, (uint8_t)id};
        k.insert(k.end(), index.begin(), index.end());
        return k;
    }
    // The stored bytes, or an empty vector when never written.
    std::vector<uint8_t> get(int group, int id, const std::vector<uint8_t> &index = {}) const
    {
        auto it = values.find(key(group, id, index));
        return it == values.end() ? std::vector<uint8_t>() : it->second;
    }
    void set(int group, int id, const std::vector<uint8_t> &index, const std::vector<uint8_t> &value)
    {
        values[key(group, id, index)] = value;
    }
};

} // namespace zeqtest
