// Comparing settings records as they come back from the device.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zeqtest {

// Records travel in decimal steps (0.05 dB, 0.01 ms, 1/26), which binary
// floats hold only nearly: two records match when every 4-byte word is equal
// bit for bit, or both read as floats within 1e-5 of each other, relatively.
// Integers and name bytes that differ fail that test.
template <class Record> ::testing::AssertionResult sameRecord(const Record &a, const Record &b)
{
    static_assert(sizeof(Record) % 4 == 0, "records are made of 4-byte words");
    const unsigned char *pa = (const unsigned char *)&a, *pb = (const unsigned char *)&b;
    for (size_t at = 0; at < sizeof(Record); at += 4) {
        if (std::memcmp(pa + at, pb + at, 4) == 0)
            continue;
        float fa, fb;
        std::memcpy(&fa, pa + at, 4);
        std::memcpy(&fb, pb + at, 4);
        if (std::isfinite(fa) && std::fabs(fa - fb) <= 1e-5f * std::fmax(std::fabs(fa), std::fabs(fb)))
            continue;
        return ::testing::AssertionFailure() << "records differ at byte " << at << " (" << fa << " vs " << fb << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace zeqtest
