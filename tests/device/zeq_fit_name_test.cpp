// Names fitted beside a file: a name cut short carries a digest of the whole
// name wide enough that names crafted to share one are not found, and a cut
// name that fills the limit to its last byte is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/zeq_fit_name.h"

namespace {

std::string fitted(const std::string& head, const std::string& tail, size_t limit)
{
    char* name = zeq_fit_name(head.c_str(), tail.c_str(), limit);
    const std::string made = name != nullptr ? name : "(none)";
    std::free(name);
    return made;
}

} // namespace

// Two names of 252 letters that differ only past the cut and share a 32-bit
// FNV-1a digest (0x6c5ffdee, found by a birthday search) get lock names of
// their own. Before, the digest had 32 bits and both got the same lock and
// temporary names.
TEST(FitName, NamesSharingA32BitDigestGetNamesOfTheirOwn)
{
    const std::string a = std::string(240, 'p') + "rzgjnvjrvemf", b = std::string(240, 'p') + "vymytvcbjzbo";
    const std::string forA = fitted(a, ".saving-lock", 255), forB = fitted(b, ".saving-lock", 255);
    EXPECT_EQ(forA.size(), 255u);
    EXPECT_NE(forA, forB);
    // The digest is FNV-1a's 64 bits of the whole name (as Python's
    // reference computation of it gives).
    EXPECT_NE(forA.find("~e6d636dc3c4a5cae.saving-lock"), std::string::npos) << forA;
    EXPECT_NE(forB.find("~4bef5128a357156e.saving-lock"), std::string::npos) << forB;
    EXPECT_EQ(zeq_fit_head_is(forA.c_str(), 255 - 12, a.c_str()), 1);
    EXPECT_EQ(zeq_fit_head_is(forA.c_str(), 255 - 12, b.c_str()), 0);
}

// A limit that leaves room for the digest and the tail alone gives a name of
// exactly that many bytes; one byte less gives none. Before, a name that
// filled the limit exactly was refused.
TEST(FitName, ACutNameThatFillsTheLimitIsMade)
{
    const std::string head(40, 'h'), tail = ".saving-XXXXXX";
    const size_t exact = tail.size() + ZEQ_NAME_DIGEST_SIZE;
    const std::string name = fitted(head, tail, exact);
    EXPECT_EQ(name.size(), exact) << name;
    EXPECT_EQ(name[0], '~');
    EXPECT_EQ(zeq_fit_head_is(name.c_str(), ZEQ_NAME_DIGEST_SIZE, head.c_str()), 1);
    EXPECT_EQ(fitted(head, tail, exact - 1), "(none)");
    EXPECT_EQ(fitted(head, tail, exact + 3).size(), exact + 3);
}
