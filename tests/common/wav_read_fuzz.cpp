// Feeds arbitrary bytes to the WAV reader as a file: it must refuse or read
// them without a crash, a leak or a read past its buffers.
#include "common/wav_io.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/zeq-wav-fuzz-" + std::to_string(getpid()) + ".wav";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);

    wav_info info;
    wav_file* w = wav_open(path.c_str(), WAV_READ, &info);
    if (w) {
        std::vector<float> samples((size_t)info.channels * 97);
        while (wav_read_frames(w, samples.data(), 97) > 0) {
        }
        wav_close(w);
    }
    unlink(path.c_str());
    return 0;
}
