// Builds WAV files byte by byte for tests: chunks with any declared size, so
// that honest and lying files are equally easy to write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline void putLe(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back((unsigned char)(v >> (8 * i)));
}

inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A chunk: identifier, declared size (the body's size unless given), body,
// and the pad byte after an odd body.
inline Bytes chunk(const char* id, const Bytes& body, int64_t declared = -1)
{
    Bytes b;
    putId(b, id);
    putLe(b, declared < 0 ? (uint32_t)body.size() : (uint32_t)declared, 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

// A format chunk body: 16 basic bytes, then cb_size and the extension when asked.
inline Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits,
                     int cb = -1, uint32_t subCode = 1, bool goodGuid = true)
{
    Bytes b;
    putLe(b, tag, 2);
    putLe(b, channels, 2);
    putLe(b, rate, 4);
    putLe(b, rate * align, 4);
    putLe(b, align, 2);
    putLe(b, bits, 2);
    if (cb >= 0)
        putLe(b, (uint32_t)cb, 2);
    if (cb >= 22) {
        putLe(b, bits, 2);
        putLe(b, 0, 4);
        putLe(b, subCode, 4);
        const unsigned char tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, (unsigned char)(goodGuid ? 0x71 : 0x72)};
        b.insert(b.end(), tail, tail + 12);
    }
    return b;
}

// "RIFF", the size of what follows, "WAVE", then the chunks.
inline Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes inner;
    putId(inner, "WAVE");
    for (const Bytes& c : chunks)
        inner.insert(inner.end(), c.begin(), c.end());
    Bytes b;
    putId(b, "RIFF");
    putLe(b, (uint32_t)inner.size(), 4);
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
}

inline void writeFile(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

inline Bytes readFile(const std::string& path)
{
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back((unsigned char)c);
    std::fclose(f);
    return b;
}

// A fresh directory, removed with its contents at the end of the test.
struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/zeq-wav-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};
