// WAV file input and output: exact headers, conversions, round trips, hostile
// files, and a failed write that leaves the previous file in place.
#include "common/wav_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cwchar>

#include "wav_bytes.h"

namespace {

uint32_t le32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

bool writeWav(const std::string& path, int channels, int type, const std::vector<float>& x, float rate = 48000.0f)
{
    wav_info info = {0, channels, rate, type, 0};
    wav_file* f = wav_open(path.c_str(), WAV_WRITE, &info);
    if (!f)
        return false;
    const int frames = (int)x.size() / channels;
    const bool ok = wav_write_frames(f, x.data(), frames) == frames;
    return wav_close(f) == 0 && ok;
}

// Runs samples through the output conversion and returns the file bytes.
Bytes convertOut(const std::vector<float>& x, int type)
{
    FILE* s = tmpfile();
    unsigned char buf[WAV_BUFFER_SIZE];
    EXPECT_EQ(wav_write_samples(x.data(), (int64_t)x.size(), s, type, buf, sizeof buf), (int64_t)x.size());
    Bytes b((size_t)ftell(s));
    rewind(s);
    EXPECT_EQ(fread(b.data(), 1, b.size(), s), b.size());
    fclose(s);
    return b;
}

// Files of this process may grow to `bytes` at most while it is in scope;
// a write past that fails, as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = bytes;
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
    struct rlimit old {};
    void (*oldHandler)(int) = nullptr;
};

std::vector<float> convertIn(const Bytes& b, int type, int64_t count)
{
    FILE* s = tmpfile();
    fwrite(b.data(), 1, b.size(), s);
    rewind(s);
    unsigned char buf[WAV_BUFFER_SIZE];
    std::vector<float> x((size_t)count);
    EXPECT_EQ(wav_read_samples(x.data(), count, s, type, buf, sizeof buf), count);
    fclose(s);
    return x;
}

}  // namespace

TEST(WavIo, CanonicalPcmHeaderByteForByte)
{
    TempDir dir;
    ASSERT_TRUE(writeWav(dir / "a.wav", 1, WAV_S16, {0.5f, -0.5f, 0.0f}));
    // The textbook 44-byte PCM header: mono 16-bit at 48000 Hz, 3 frames.
    const Bytes expect = {'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                          0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0, 2, 0, 16, 0,
                          'd', 'a', 't', 'a', 6, 0, 0, 0,
                          0x00, 0x40, 0x00, 0xC0, 0x00, 0x00};
    EXPECT_EQ(readFile(dir / "a.wav"), expect);
}

TEST(WavIo, HeaderFormsBySampleTypeAndChannels)
{
    const struct {
        int channels, type, frames;
        size_t header;
        uint16_t tag, fmt_size, bits;
        uint32_t riff, data;
        size_t file;
    } cases[] = {
        {1, WAV_S16, 3, 44, 1, 16, 16, 42, 6, 50},
        {1, WAV_U8, 3, 44, 1, 16, 8, 40, 3, 48},  // odd data: a pad byte follows
        {2, WAV_U8, 2, 44, 1, 16, 8, 40, 4, 48},
        {4, WAV_S16, 1, 68, 0xFFFE, 40, 16, 68, 8, 76},
        {1, WAV_S24, 1, 68, 0xFFFE, 40, 24, 64, 3, 72},
        {2, WAV_S32, 1, 68, 0xFFFE, 40, 32, 68, 8, 76},
        {1, WAV_FLOAT, 1, 46, 3, 18, 32, 42, 4, 50},
        {6, WAV_FLOAT, 1, 46, 3, 18, 32, 62, 24, 70},
    };
    TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.channels << " ch type " << k.type);
        const std::string path = dir / "h.wav";
        ASSERT_TRUE(writeWav(path, k.channels, k.type, std::vector<float>((size_t)(k.channels * k.frames), 0.25f)));
        const Bytes b = readFile(path);
        ASSERT_EQ(b.size(), k.file);
        EXPECT_EQ(le32(b, 4), k.riff);
        EXPECT_EQ(b.size(), k.riff + 8u);
        EXPECT_EQ(le32(b, 16), k.fmt_size);
        EXPECT_EQ(le16(b, 20), k.tag);
        EXPECT_EQ(le16(b, 22), k.channels);
        EXPECT_EQ(le16(b, 32), k.channels * k.bits / 8);
        EXPECT_EQ(le32(b, 28), 48000u * k.channels * k.bits / 8);
        EXPECT_EQ(le16(b, 34), k.bits);
        EXPECT_EQ(std::memcmp(&b[k.header - 8], "data", 4), 0);
        EXPECT_EQ(le32(b, k.header - 4), k.data);
        if (k.tag == 3)
            EXPECT_EQ(le16(b, 36), 0);  // cb_size
        if (k.tag == 0xFFFE) {
            EXPECT_EQ(le16(b, 36), 22);
            EXPECT_EQ(le16(b, 38), k.bits);  // valid bits
            EXPECT_EQ(le32(b, 40), 0u);      // channel mask
            EXPECT_EQ(le32(b, 44), 1u);      // PCM sub-format
        }
    }
}

TEST(WavIo, ConversionOfFullScale)
{
    const struct {
        int type;
        std::vector<float> in;
        Bytes out;
    } cases[] = {
        {WAV_U8, {1.0f, -1.0f, 0.0f, 2.0f}, {255, 0, 128, 255}},
        {WAV_S16, {1.0f, -1.0f, -2.0f}, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80}},
        {WAV_S24, {1.0f, -1.0f}, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
        {WAV_S32, {1.0f, -1.0f}, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80}},
        {WAV_FLOAT, {1.5f}, {0x00, 0x00, 0xC0, 0x3F}},
        // Halves round away from zero; NaN is written as silence.
        {WAV_S16, {0.5f / 32768, -0.5f / 32768, NAN}, {1, 0, 0xFF, 0xFF, 0, 0}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(convertOut(k.in, k.type), k.out) << "type " << k.type;
}

TEST(WavIo, ConversionOnReading)
{
    EXPECT_EQ(convertIn({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, WAV_S24, 2),
              (std::vector<float>{-1.0f, 8388607.0f / 8388608.0f}));
    EXPECT_EQ(convertIn({0, 255, 128}, WAV_U8, 3), (std::vector<float>{-1.0f, 127.0f / 128.0f, 0.0f}));
    EXPECT_EQ(convertIn({0x00, 0x80, 0xFF, 0x7F}, WAV_S16, 2), (std::vector<float>{-1.0f, 32767.0f / 32768.0f}));
    EXPECT_EQ(convertIn({0, 0, 0, 0x80}, WAV_S32, 1), (std::vector<float>{-1.0f}));
    EXPECT_EQ(convertIn({0, 0, 0xC0, 0x3F}, WAV_FLOAT, 1), (std::vector<float>{1.5f}));
    // An unknown type transfers nothing.
    unsigned char buf[16];
    float x;
    EXPECT_EQ(wav_read_samples(&x, 1, stdin, 5, buf, sizeof buf), 0);
}

TEST(WavIo, RoundTripEveryTypeWithinItsStep)
{
    const struct { int type; double step; } cases[] = {
        {WAV_U8, 1.0 / 128}, {WAV_S16, 1.0 / 32768}, {WAV_S24, 1.0 / 8388608},
        {WAV_S32, 1.0 / 2147483648.0}, {WAV_FLOAT, 0.0},
    };
    TempDir dir;
    for (const auto& k : cases) {
        for (int channels : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << "type " << k.type << ", " << channels << " ch");
            // Longer than one conversion buffer, so the pieces join up.
            std::vector<float> x((size_t)(5000 * channels));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.9f * (float)std::sin(0.001 * (double)(i * i % 100003));
            ASSERT_TRUE(writeWav(dir / "r.wav", channels, k.type, x, 44100.0f));
            wav_info info;
            wav_file* f = wav_open((dir / "r.wav").c_str(), WAV_READ, &info);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(info.frames, 5000);
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.sample_rate, 44100.0f);
            EXPECT_EQ(info.sample_type, k.type);
            std::vector<float> y(x.size() + 30, 7.0f);
            EXPECT_EQ(wav_read_frames(f, y.data(), 5010), 5000);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], x[i], k.step * 0.5 + 1e-7) << i;
            EXPECT_EQ(y[x.size()], 7.0f);
            EXPECT_EQ(wav_close(f), 0);
        }
    }
}

TEST(WavIo, ReadingStopsAtTheEndOfTheData)
{
    TempDir dir;
    // A chunk after the data must not be read as samples.
    writeFile(dir / "t.wav", riff({chunk("fmt ", fmtBody(1, 1, 8000, 2, 16)),
                                   chunk("data", Bytes(1200, 0x11)), chunk("LIST", Bytes(10, 0x7F))}));
    wav_info info;
    wav_file* f = wav_open((dir / "t.wav").c_str(), WAV_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> y(1000);
    EXPECT_EQ(wav_read_frames(f, y.data(), 1000), 600);
    EXPECT_EQ(wav_read_frames(f, y.data(), 1000), 0);
    EXPECT_EQ(wav_read_frames(f, y.data(), 0), 0);
    EXPECT_EQ(wav_close(f), 0);
}

// Files that must open, with the type and frames they must show.
TEST(WavIo, AcceptedLayouts)
{
    const struct {
        const char* name;
        Bytes file;
        int type;
        int64_t frames;
    } cases[] = {
        {"list between fmt and data",
         riff({chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)), chunk("LIST", Bytes(26, 'x')), chunk("data", Bytes(40))}),
         WAV_S16, 10},
        {"odd chunk with its pad byte before data",
         riff({chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)), chunk("junk", Bytes(3, 'd')), chunk("data", Bytes(5, 128))}),
         WAV_U8, 5},
        {"odd data chunk last, pad byte missing",
         [] { Bytes b = riff({chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)), chunk("data", Bytes(5, 1))}); b.pop_back(); return b; }(),
         WAV_U8, 5},
        {"extensible float", riff({chunk("fmt ", fmtBody(0xFFFE, 1, 8000, 4, 32, 22, 3)), chunk("data", Bytes(8))}),
         WAV_FLOAT, 2},
        {"extensible 24-bit", riff({chunk("fmt ", fmtBody(0xFFFE, 2, 8000, 6, 24, 22, 1)), chunk("data", Bytes(12))}),
         WAV_S24, 2},
        {"float with cb_size", riff({chunk("fmt ", fmtBody(3, 2, 8000, 8, 32, 0)), chunk("data", Bytes(16))}),
         WAV_FLOAT, 2},
        {"data not a whole number of frames",
         riff({chunk("fmt ", fmtBody(1, 2, 8000, 4, 16)), chunk("data", Bytes(10))}), WAV_S16, 2},
    };
    TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        writeFile(dir / "a.wav", k.file);
        wav_info info;
        wav_file* f = wav_open((dir / "a.wav").c_str(), WAV_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.sample_type, k.type);
        EXPECT_EQ(info.frames, k.frames);
        std::vector<float> y((size_t)(k.frames * info.channels) + 8);
        EXPECT_EQ(wav_read_frames(f, y.data(), 100), k.frames);
        EXPECT_EQ(wav_close(f), 0);
    }
}

// Hostile and unsupported files: wav_open refuses each with a message.
TEST(WavIo, RefusedFiles)
{
    const Bytes pcm = fmtBody(1, 2, 48000, 4, 16);
    const Bytes good = riff({chunk("fmt ", pcm), chunk("data", Bytes(16))});
    auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + (long)n); };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"truncated in the RIFF header", truncated(10)},
        {"truncated in the format chunk", truncated(30)},
        {"truncated before the data chunk", truncated(44 - 8)},
        {"truncated in the data", truncated(50)},
        {"not RIFF", [&] { Bytes b = good; b[0] = 'X'; return b; }()},
        {"not WAVE", [&] { Bytes b = good; b[11] = 'X'; return b; }()},
        {"zero channels", riff({chunk("fmt ", fmtBody(1, 0, 48000, 4, 16)), chunk("data", Bytes(16))})},
        {"zero channels and block align", riff({chunk("fmt ", fmtBody(1, 0, 48000, 0, 16)), chunk("data", Bytes(16))})},
        {"zero block align", riff({chunk("fmt ", fmtBody(1, 2, 48000, 0, 16)), chunk("data", Bytes(16))})},
        {"block align not channels x bytes", riff({chunk("fmt ", fmtBody(1, 2, 48000, 3, 16)), chunk("data", Bytes(16))})},
        {"float of 64 bits", riff({chunk("fmt ", fmtBody(3, 1, 48000, 8, 64, 0)), chunk("data", Bytes(16))})},
        {"PCM of 12 bits", riff({chunk("fmt ", fmtBody(1, 1, 48000, 2, 12)), chunk("data", Bytes(16))})},
        {"format tag 2", riff({chunk("fmt ", fmtBody(2, 1, 48000, 2, 16)), chunk("data", Bytes(16))})},
        {"extensible code 2", riff({chunk("fmt ", fmtBody(0xFFFE, 1, 48000, 2, 16, 22, 2)), chunk("data", Bytes(16))})},
        {"extensible with a foreign GUID",
         riff({chunk("fmt ", fmtBody(0xFFFE, 1, 48000, 2, 16, 22, 1, false)), chunk("data", Bytes(16))})},
        {"extensible format chunk of 18 bytes", riff({chunk("fmt ", fmtBody(0xFFFE, 1, 48000, 2, 16, 0)), chunk("data", Bytes(16))})},
        {"format chunk of 8 bytes", riff({chunk("fmt ", Bytes(8)), chunk("data", Bytes(16))})},
        {"format chunk larger than the file", riff({chunk("fmt ", pcm, 1000)})},
        {"no format chunk", riff({chunk("data", Bytes(16))})},
        {"no data chunk", riff({chunk("fmt ", pcm)})},
        {"data size beyond the file", riff({chunk("fmt ", pcm), chunk("data", Bytes(16), 0x7FFFFFF0)})},
        {"data size 0xFFFFFFFF", riff({chunk("fmt ", pcm), chunk("data", Bytes(16), 0xFFFFFFFF)})},
        {"huge chunk before the data", riff({chunk("fmt ", pcm), chunk("JUNK", Bytes(4), 0xFFFFFFF0), chunk("data", Bytes(16))})},
    };
    TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        writeFile(dir / "bad.wav", k.file);
        wav_info info = {-5, -5, -5.0f, -5, -5};
        wav_file* f = wav_open((dir / "bad.wav").c_str(), WAV_READ, &info);
        EXPECT_EQ(f, nullptr);
        if (f)
            wav_close(f);
    }
    wav_info info;
    EXPECT_EQ(wav_open((dir / "missing.wav").c_str(), WAV_READ, &info), nullptr);
    EXPECT_EQ(wav_open((dir / "bad.wav").c_str(), 2, &info), nullptr);
}

// The format messages are fixed texts with an empty prefix, byte for byte.
TEST(WavIo, FormatMessagesAreExact)
{
    const Bytes data = chunk("data", Bytes(16));
    const struct {
        Bytes fmt;
        const char* message;
    } cases[] = {
        {fmtBody(1, 1, 48000, 2, 12), ": Unsupported WAVE PCM format for reading(12 bits/sample)\n"},
        {fmtBody(0xFFFE, 1, 48000, 2, 12, 22, 1), ": Unsupported WAVE PCM format for reading (12 bits/sample)\n"},
        {fmtBody(0xFFFE, 1, 48000, 2, 16, 22, 2), ": Unsupported WAVE extensible format for reading (0x2)\n"},
        // The GUID's second to fourth little-endian words; the last byte is 0x72, not 0x71.
        {fmtBody(0xFFFE, 1, 48000, 2, 16, 22, 1, false),
         ": Invalid GUID in WAVE extensible format chunk (0x100000-0xaa000080-0x729b3800)\n"},
    };
    TempDir dir;
    for (const auto& k : cases) {
        writeFile(dir / "m.wav", riff({chunk("fmt ", k.fmt), data}));
        wav_info info;
        ::testing::internal::CaptureStderr();
        wav_file* f = wav_open((dir / "m.wav").c_str(), WAV_READ, &info);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), k.message);
        EXPECT_EQ(f, nullptr);
    }
    wav_info info = {0, 1, 48000, 5, 0};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(wav_open((dir / "w.wav").c_str(), WAV_WRITE, &info), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ": Unsupported WAVE format for writing (0x5)\n");
}

TEST(WavIo, DataChunkBeyondTwoGigaFramesCountsIn64Bits)
{
    TempDir dir;
    const uint32_t size = 0xFFFFFFF0u;
    Bytes head = riff({chunk("fmt ", fmtBody(1, 1, 8000, 1, 8))});
    putId(head, "data");
    putLe(head, size, 4);
    const std::string path = dir / "big.wav";
    writeFile(path, head);
    // A sparse file: the data occupy no disk space.
    ASSERT_EQ(truncate(path.c_str(), (off_t)head.size() + size), 0);
    wav_info info;
    wav_file* f = wav_open(path.c_str(), WAV_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, (int64_t)size);
    float y[4];
    EXPECT_EQ(wav_read_frames(f, y, 4), 4);
    EXPECT_EQ(y[0], -1.0f);  // byte 0 of unsigned 8-bit
    EXPECT_EQ(wav_close(f), 0);
}

TEST(WavIo, WritingRefusesWhatItCannotDescribe)
{
    TempDir dir;
    const struct { int channels, type; float rate; } cases[] = {
        {1, 5, 48000}, {1, -1, 48000}, {0, WAV_S16, 48000}, {-2, WAV_S16, 48000},
        {40000, WAV_S16, 48000}, {1, WAV_S16, 0}, {1, WAV_S16, NAN},
    };
    for (const auto& k : cases) {
        wav_info info = {0, k.channels, k.rate, k.type, 0};
        EXPECT_EQ(wav_open((dir / "w.wav").c_str(), WAV_WRITE, &info), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));  // nothing left behind
}

TEST(WavIo, WriteCallsRefuseBadArguments)
{
    TempDir dir;
    wav_info info = {0, 2, 48000, WAV_S16, 0};
    wav_file* f = wav_open((dir / "w.wav").c_str(), WAV_WRITE, &info);
    ASSERT_NE(f, nullptr);
    float x[4] = {0};
    EXPECT_EQ(wav_write_frames(nullptr, x, 2), 0);
    EXPECT_EQ(wav_write_frames(f, nullptr, 2), 0);
    EXPECT_EQ(wav_write_frames(f, x, 0), 0);
    EXPECT_EQ(wav_write_frames(f, x, -1), 0);
    EXPECT_EQ(wav_read_frames(f, x, 2), 0);  // not open for reading
    EXPECT_EQ(wav_write_frames(f, x, 2), 2);
    EXPECT_EQ(wav_close(f), 0);
    EXPECT_EQ(readFile(dir / "w.wav").size(), 44u + 8u);
}

// The previous file stays whole until a new one has been written completely.
TEST(WavIo, FailedWriteKeepsThePreviousFile)
{
    TempDir dir;
    const std::string path = dir / "keep.wav";
    ASSERT_TRUE(writeWav(path, 1, WAV_S16, {0.1f, 0.2f, 0.3f}));
    const Bytes before = readFile(path);

    // Refused at open: the target is not touched.
    wav_info bad = {0, 1, 48000, 9, 0};
    EXPECT_EQ(wav_open(path.c_str(), WAV_WRITE, &bad), nullptr);
    EXPECT_EQ(readFile(path), before);

    // Open and written to, the target still holds the old file.
    wav_info info = {0, 1, 48000, WAV_S16, 0};
    wav_file* f = wav_open(path.c_str(), WAV_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> x(100000, 0.5f);
    EXPECT_EQ(wav_write_frames(f, x.data(), 1000), 1000);
    EXPECT_EQ(readFile(path), before);

    // A write the file system refuses (a file size limit) fails the close.
    {
        const FileSizeLimit limit(20000);
        const int written = wav_write_frames(f, x.data(), 100000);
        EXPECT_LT(written, 100000);
        EXPECT_NE(wav_close(f), 0);
    }

    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

namespace {

// The mode of the one file beside `target` in its folder `dir`: the
// temporary file a write makes. ~0u for none or more.
unsigned modeOfTheOtherFile(const TempDir& dir, const std::string& target)
{
    unsigned mode = ~0u;
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        struct stat st {};
        if (entry.path() != target && stat(entry.path().c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
            ++found;
        }
    }
    return found == 1 ? mode : ~0u;
}

} // namespace

// A replaced file keeps the permissions it had, and so does its temporary
// file while it is written, never readable by more users than its target; a
// new one gets the usual. Before, the temporary file was made as a new file
// (0644 over a file only its owner may read) and took the target's mode only
// once written.
TEST(WavIo, AReplacedFileKeepsItsMode)
{
    TempDir dir;
    const mode_t mask = umask(022);
    const std::string path = dir / "mode.wav";
    ASSERT_TRUE(writeWav(path, 1, WAV_S16, {0.1f}));
    struct stat fresh {};
    ASSERT_EQ(stat(path.c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0644u);
    for (mode_t mode : {0600u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        wav_info info = {0, 1, 48000, WAV_S16, 0};
        wav_file* f = wav_open(path.c_str(), WAV_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const std::vector<float> x = {0.2f, 0.3f};
        EXPECT_EQ(wav_write_frames(f, x.data(), 1), 1);
        EXPECT_EQ(modeOfTheOtherFile(dir, path), mode);
        EXPECT_EQ(wav_write_frames(f, x.data() + 1, 1), 1);
        EXPECT_EQ(wav_close(f), 0);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readFile(path).size(), 44u + 4u);
    }
    umask(mask);
}

// A target whose name leaves no room for the temporary file's ending within
// the folder's 255 bytes is written all the same, through a temporary name
// cut short to fit. Before, the open failed.
TEST(WavIo, ALongNameIsWrittenThroughATemporaryNameThatFits)
{
    TempDir dir;
    for (size_t length : {240u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = dir / (std::string(length - 4, 'w') + ".wav");
        ASSERT_TRUE(writeWav(path, 1, WAV_S16, {0.1f, 0.2f}));
        ASSERT_TRUE(writeWav(path, 1, WAV_S16, {0.3f})); // and over itself
        EXPECT_EQ(readFile(path).size(), 44u + 2u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
        std::filesystem::remove(path);
    }
}

// Written in place, for a caller that writes to a temporary file of its own:
// the file at the path itself, no other file made; a failed write leaves the
// file for the caller and fails the close.
TEST(WavIo, WrittenInPlaceTheFileIsThePathItself)
{
    TempDir dir;
    const std::string path = dir / "reserved.wav.saving-abc123";
    ASSERT_TRUE(writeWav(path, 1, WAV_S16, {0.5f, 0.5f, 0.5f, 0.5f}));
    wav_info info = {0, 1, 48000, WAV_S16, 0};
    wav_file* f = wav_open(path.c_str(), WAV_WRITE_IN_PLACE, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readFile(path).size(), 44u); // the old content is gone at once
    const std::vector<float> x = {0.25f, -0.25f};
    EXPECT_EQ(wav_write_frames(f, x.data(), 2), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
    EXPECT_EQ(wav_close(f), 0);
    const Bytes written = readFile(path);
    ASSERT_EQ(written.size(), 48u);
    EXPECT_EQ(le32(written, 40), 4u);

    f = wav_open(path.c_str(), WAV_WRITE_IN_PLACE, &info);
    ASSERT_NE(f, nullptr);
    {
        const FileSizeLimit limit(20000);
        std::vector<float> many(100000, 0.5f);
        EXPECT_LT(wav_write_frames(f, many.data(), 100000), 100000);
        EXPECT_NE(wav_close(f), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// Written into a descriptor its caller made: the very file a write to a path
// makes, read back alike; the handle owns the descriptor, closed with it,
// and closed also where the open fails.
TEST(WavIo, WrittenIntoADescriptorTheFileIsTheOneAPathWriteMakes)
{
    TempDir dir;
    const std::string byPath = dir / "path.wav", byFd = dir / "fd.wav";
    const struct
    {
        int channels, type;
    } cases[] = {{1, WAV_S16}, {3, WAV_S24}, {2, WAV_FLOAT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int frames = 101;
        std::vector<float> x((size_t)(frames * c.channels));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.9f * std::sin(0.37f * (float)i);
        ASSERT_TRUE(writeWav(byPath, c.channels, c.type, x));
        const int fd = open(byFd.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        wav_info info = {0, c.channels, 48000.0f, c.type, 0};
        wav_file* f = wav_open_fd(fd, byFd.c_str(), &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(wav_write_frames(f, x.data(), frames), frames);
        EXPECT_EQ(wav_close(f), 0);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);
        EXPECT_EQ(readFile(byFd), readFile(byPath));

        wav_info back {};
        wav_file* r = wav_open(byFd.c_str(), WAV_READ, &back);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(back.frames, frames);
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_EQ(back.sample_type, c.type);
        std::vector<float> y(x.size());
        EXPECT_EQ(wav_read_frames(r, y.data(), frames), frames);
        wav_close(r);
        wav_file* expected = wav_open(byPath.c_str(), WAV_READ, &back);
        ASSERT_NE(expected, nullptr);
        std::vector<float> z(x.size());
        EXPECT_EQ(wav_read_frames(expected, z.data(), frames), frames);
        wav_close(expected);
        EXPECT_EQ(y, z);
        std::filesystem::remove(byFd);
    }

    const int fd = open(byFd.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    wav_info bad = {0, 1, 48000, 9, 0};
    EXPECT_EQ(wav_open_fd(fd, byFd.c_str(), &bad), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    wav_info info = {0, 1, 48000, WAV_S16, 0};
    EXPECT_EQ(wav_open_fd(-1, byFd.c_str(), &info), nullptr);
}

TEST(WavIo, Utf8Paths)
{
    wchar_t* w = wav_utf8_to_wide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::wcscmp(w, L"a\u00E9\u20AC\U0001F3B5"), 0);
    free(w);
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_EQ(wav_utf8_to_wide(bad), nullptr) << bad;
    EXPECT_EQ(wav_utf8_to_wide(nullptr), nullptr);

    TempDir dir;
    const std::string path = dir / "Messung \xC3\xA9t\xC3\xA9.wav";
    ASSERT_TRUE(writeWav(path, 1, WAV_FLOAT, {0.25f}));
    FILE* s = wav_fopen_utf8(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    fclose(s);
    EXPECT_EQ(wav_fopen_utf8(nullptr, "rb"), nullptr);
    EXPECT_EQ(wav_fopen_utf8("", "rb"), nullptr);
}
