// The digest save locks keep in their files: FNV-1a, 64 bits, of the bytes
// of a regular file of any size.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device/zeq_file_digest.h"
#include "device/zeq_ini.h"
#include "settings_file_support.h"

namespace {

// The FNV authors' published test vectors.
TEST(FileDigest, IsFnv1a64OfTheFilesBytes)
{
    const struct {
        std::string bytes;
        uint64_t digest;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
        {std::string(40000, 'x'), 0}, // more than one read's worth: as the bytes in one piece
        {std::string((size_t)ZEQ_INI_MAX_BYTES + 1, 'y'), 0}, // larger than a settings file: a recording's
    };
    ScratchDir scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.path("f");
        write_text(path, c.bytes);
        uint64_t expected = c.digest;
        if (expected == 0) {
            expected = 0xcbf29ce484222325ULL;
            for (unsigned char b : c.bytes)
                expected = (expected ^ b) * 0x100000001b3ULL;
        }
        int64_t size = -1;
        uint64_t digest = 0;
        ASSERT_EQ(zeq_file_digest(path.c_str(), 0, &size, &digest), 0) << c.bytes.size() << " bytes";
        EXPECT_EQ(size, (int64_t)c.bytes.size());
        EXPECT_EQ(digest, expected) << c.bytes.size() << " bytes";
    }
}

TEST(FileDigest, GivesNoneForWhatIsNoRegularFile)
{
    ScratchDir scratch;
    const std::string file = scratch.path("file"), link = scratch.path("link"), pipe = scratch.path("pipe");
    write_text(file, "abc");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    int64_t size = 0;
    uint64_t digest = 0, direct = 0;
    ASSERT_EQ(zeq_file_digest(file.c_str(), 0, &size, &direct), 0);
    // A link is followed only when asked to.
    EXPECT_EQ(zeq_file_digest(link.c_str(), 0, &size, &digest), -1);
    ASSERT_EQ(zeq_file_digest(link.c_str(), 1, &size, &digest), 0);
    EXPECT_EQ(digest, direct);
    // A pipe with no writer: no wait, no digest.
    EXPECT_EQ(zeq_file_digest(pipe.c_str(), 1, &size, &digest), -1);
    EXPECT_EQ(zeq_file_digest(scratch.path("none").c_str(), 1, &size, &digest), -1);
    EXPECT_EQ(zeq_file_digest(scratch.dir().c_str(), 1, &size, &digest), -1);
}

} // namespace
