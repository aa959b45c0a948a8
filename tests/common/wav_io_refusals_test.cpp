// WAV files written on file systems that refuse what others allow: a mode
// change refused is no failure, none is asked where the mode is right, and a
// folder that cannot be flushed to disk fails the close, while one whose
// file system cannot sync folders does not.
#include "common/wav_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/RefusedFileCalls.h"
#include "wav_bytes.h"

namespace {

bool writeWav(const std::string& path, const std::vector<float>& x)
{
    wav_info info = {0, 1, 48000.0f, WAV_S16, 0};
    wav_file* f = wav_open(path.c_str(), WAV_WRITE, &info);
    if (!f)
        return false;
    const bool ok = wav_write_frames(f, x.data(), (int)x.size()) == (int)x.size();
    return wav_close(f) == 0 && ok;
}

} // namespace

// A file of a mode the umask takes bits from, replaced where mode changes
// are refused: written all the same, with the mode its temporary file was
// made with. Before, a refused mode change failed the close and the file was
// not written.
TEST(WavIoRefusals, AModeChangeTheFileSystemRefusesIsNoFailure)
{
    const refused_calls::UsualUmask usual;
    TempDir dir;
    const std::string path = dir / "m.wav";
    for (int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        ASSERT_TRUE(writeWav(path, {0.1f}));
        ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0666), 0);
        refused_calls::modeErrno = refusal;
        refused_calls::modeChanges = 0;
        EXPECT_TRUE(writeWav(path, {0.2f, 0.3f}));
        refused_calls::modeErrno = 0;
        EXPECT_EQ(refused_calls::modeChanges.load(), 1);
        EXPECT_EQ(refused_calls::modeOf(path), 0644u);
        EXPECT_EQ(readFile(path).size(), 44u + 4u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
    }
}

// Before, every replacing write changed the mode.
TEST(WavIoRefusals, NoModeChangeWhereTheModeIsRightAlready)
{
    TempDir dir;
    const std::string path = dir / "m.wav";
    ASSERT_TRUE(writeWav(path, {0.1f}));
    const unsigned fresh = refused_calls::modeOf(path); // what a new file of the folder gets
    refused_calls::modeChanges = 0;
    ASSERT_TRUE(writeWav(path, {0.2f}));
    EXPECT_EQ(refused_calls::modeChanges.load(), 0);
    EXPECT_EQ(refused_calls::modeOf(path), fresh);
}

// Before, a failed folder sync went unnoticed.
TEST(WavIoRefusals, AFolderThatCannotBeFlushedToDiskFailsTheClose)
{
    TempDir dir;
    const std::string path = dir / "s.wav";
    refused_calls::folderSyncs = 0;
    refused_calls::folderSyncErrno = EIO;
    EXPECT_FALSE(writeWav(path, {0.1f}));
    EXPECT_EQ(readFile(path).size(), 44u + 2u); // in place all the same
    refused_calls::folderSyncErrno = EINVAL;
    EXPECT_TRUE(writeWav(path, {0.2f}));
    refused_calls::folderSyncErrno = 0;
    EXPECT_EQ(refused_calls::folderSyncs.load(), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}
