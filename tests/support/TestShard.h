// The part of a long campaign of trials that this process runs. CTest runs
// the parts as tests of their own (zeq_test_shards), each a process with its
// own time limit, side by side: ZEQ_TEST_SHARD=k of ZEQ_TEST_SHARDS=n runs
// trials k, k + n, k + 2n, ... Without them, every trial runs.
#pragma once

#include <cstdio>
#include <cstdlib>

struct TestShard
{
    int index = 0, count = 1;
    bool named = false; // the environment names this part

    bool runs(int trial) const noexcept { return trial % count == index; }

    // From the environment; a part that names none of the trials (a count
    // below 1, an index outside it) runs them all and says so.
    static TestShard fromEnvironment()
    {
        TestShard shard;
        const char* index = std::getenv("ZEQ_TEST_SHARD");
        const char* count = std::getenv("ZEQ_TEST_SHARDS");
        if (index == nullptr || count == nullptr || *index == '\0' || *count == '\0')
            return shard;
        const int k = std::atoi(index), n = std::atoi(count);
        if (n < 1 || k < 0 || k >= n) {
            std::fprintf(stderr, "ZEQ_TEST_SHARD=%s of ZEQ_TEST_SHARDS=%s names no part: every trial runs\n", index,
                         count);
            return shard;
        }
        shard.index = k;
        shard.count = n;
        shard.named = true;
        return shard;
    }
};
