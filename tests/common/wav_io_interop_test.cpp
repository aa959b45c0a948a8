// WAV interoperability with independent tools: files made by sox read as sox
// itself reads them, and files we write read back identically by sox and by
// Python's scipy.io.wavfile and wave.
#include "common/wav_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "wav_bytes.h"

namespace {

// Runs a shell command; returns its standard output, or fails the test.
std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return out;
}

std::vector<float> readF32(const std::string& path)
{
    const Bytes b = readFile(path);
    std::vector<float> x(b.size() / 4);
    std::memcpy(x.data(), b.data(), x.size() * 4);
    return x;
}

// Everything our reader gets from a file, or an empty vector.
std::vector<float> readOurs(const std::string& path, wav_info* info)
{
    std::vector<float> x;
    wav_file* f = wav_open(path.c_str(), WAV_READ, info);
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return x;
    x.resize((size_t)(info->frames * info->channels));
    EXPECT_EQ(wav_read_frames(f, x.data(), (int)info->frames), info->frames);
    EXPECT_EQ(wav_close(f), 0);
    return x;
}

// sox's own reading of a file as raw float32.
std::vector<float> readSox(const std::string& path)
{
    run("sox -D '" + path + "' -t f32 '" + path + ".f32'");
    return readF32(path + ".f32");
}

void expectSame(const std::vector<float>& a, const std::vector<float>& b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tol) << "sample " << i;
}

struct SoxFormat {
    const char* args;  // sox output options
    int type;
};

const SoxFormat kSoxFormats[] = {
    {"-e unsigned-integer -b 8", WAV_U8},
    {"-e signed-integer -b 16", WAV_S16},
    {"-e signed-integer -b 24", WAV_S24},
    {"-e signed-integer -b 32", WAV_S32},
    {"-e floating-point -b 32", WAV_FLOAT},
};

// Splices a chunk in front of the data chunk of a canonical file.
Bytes withChunkBeforeData(const Bytes& file, const Bytes& extra)
{
    size_t at = 12;
    while (at + 8 <= file.size() && std::memcmp(&file[at], "data", 4) != 0) {
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | (uint32_t)file[at + 7] << 24;
        at += 8 + size + (size & 1);
    }
    Bytes b(file.begin(), file.begin() + (long)at);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), file.begin() + (long)at, file.end());
    const uint32_t riffSize = (uint32_t)b.size() - 8;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = (unsigned char)(riffSize >> (8 * i));
    return b;
}

}  // namespace

TEST(WavInterop, FilesMadeBySoxInEveryFormat)
{
    TempDir dir;
    int extensible = 0, plain = 0;
    for (const SoxFormat& fmt : kSoxFormats) {
        for (int channels : {1, 2, 6}) {
            // sox writes the extensible form for more than two channels or
            // more than 16 bits; "wavpcm" asks it for the plain form.
            for (const char* kind : {"wav", "wavpcm"}) {
                SCOPED_TRACE(::testing::Message() << fmt.args << ", " << channels << " ch, " << kind);
                const std::string path = dir / "sox.wav";
                run("sox -D -n -r 44100 -c " + std::to_string(channels) + " " + fmt.args + " -t " + kind + " '" +
                    path + "' synth 0.05 sine 300-5000 sine 1000 gain -0.5");
                const Bytes made = readFile(path);
                ASSERT_GE(made.size(), 22u);
                (made[20] == 0xFE && made[21] == 0xFF ? extensible : plain) += 1;
                wav_info info;
                const std::vector<float> ours = readOurs(path, &info);
                EXPECT_EQ(info.channels, channels);
                EXPECT_EQ(info.sample_rate, 44100.0f);
                EXPECT_EQ(info.sample_type, fmt.type);
                EXPECT_EQ(info.frames, 2205);
                expectSame(ours, readSox(path), 1e-7);

                // The same file with an odd-sized chunk and its pad byte in
                // front of the data.
                Bytes note;
                putId(note, "INFO");
                note.insert(note.end(), {'o', 'd', 'd'});
                writeFile(path, withChunkBeforeData(readFile(path), chunk("LIST", note)));
                wav_info again;
                expectSame(readOurs(path, &again), ours, 0.0);
            }
        }
    }
    EXPECT_GT(extensible, 0);
    EXPECT_GT(plain, 0);
}

TEST(WavInterop, FilesWeWriteReadBackBySoxAndPython)
{
    const char* python = std::getenv("ZEQ_PYTHON");
    const char* source = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_TRUE(python && source) << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
    TempDir dir;
    struct Written {
        std::string path;
        int type, channels;
        std::vector<float> ours;  // what our reader gets back
    };
    std::vector<Written> files;
    std::string args;
    const int frames = 1001;  // odd, so 8-bit files get a pad byte
    for (const SoxFormat& fmt : kSoxFormats) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << "type " << fmt.type << ", " << channels << " ch");
            std::vector<float> x((size_t)(frames * channels));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.95f * (float)std::sin(0.37 * (double)i + 0.001 * (double)(i * i));
            const std::string path = dir / ("ours" + std::to_string(files.size()) + ".wav");
            wav_info info = {0, channels, 22050.0f, fmt.type, 0};
            wav_file* f = wav_open(path.c_str(), WAV_WRITE, &info);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(wav_write_frames(f, x.data(), frames), frames);
            ASSERT_EQ(wav_close(f), 0);

            wav_info back;
            const std::vector<float> ours = readOurs(path, &back);
            expectSame(ours, x, fmt.type == WAV_U8 ? 0.5 / 128 : fmt.type == WAV_S16 ? 0.5 / 32768 : 1e-6);
            expectSame(readSox(path), ours, 1e-7);
            files.push_back({path, fmt.type, channels, ours});
            args += " '" + path + "' '" + path + ".py'";
        }
    }

    // One Python run reads them all.
    std::istringstream said(run(std::string(python) + " '" + source + "/tests/common/wav_oracle.py'" + args));
    for (const Written& w : files) {
        SCOPED_TRACE(::testing::Message() << "type " << w.type << ", " << w.channels << " ch");
        int rate = 0, pyChannels = 0, pyFrames = 0;
        std::string waveChecked;
        said >> rate >> pyChannels >> pyFrames >> waveChecked;
        EXPECT_EQ(rate, 22050);
        EXPECT_EQ(pyChannels, w.channels);
        EXPECT_EQ(pyFrames, frames);
        // The wave module reads the plain PCM files: 8 and 16 bits, up to two channels.
        const bool plain = w.channels <= 2 && (w.type == WAV_U8 || w.type == WAV_S16);
        EXPECT_EQ(waveChecked, plain ? "yes" : "no");
        expectSame(readF32(w.path + ".py"), w.ours, 1e-7);
    }
}
