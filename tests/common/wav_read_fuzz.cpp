// Feeds arbitrary bytes to the WAV reader as a file: it must refuse or read
// them without a crash, a leak or a read past its buffers; a file it opens
// has 1 to 65535 channels and gives exactly the frames its header states
// (a data chunk that runs past the file's end is refused).
#include "common/wav_io.h"

#include <stdint.h>
#include <stdlib.h>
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
        if (info.channels < 1 || info.channels > 65535)
            abort();
        std::vector<float> samples((size_t)info.channels * 97);
        int64_t total = 0;
        for (int got; (got = wav_read_frames(w, samples.data(), 97)) > 0;) {
            if (got > 97)
                abort();
            total += got;
        }
        if (total != info.frames)
            abort();
        wav_close(w);
    }
    unlink(path.c_str());
    return 0;
}
