/*
 * Writes and reads the `recordings` section through one table of key prefixes and member pointers,
 * so that both directions use the same key names. Reading starts from unstated facts and marks
 * them stated as soon as one key gives a number.
 */
#include "roomwright/project/RecordingFacts.h"

#include "roomwright/project/IniSectionReader.h"
#include "roomwright/project/IniSectionWriter.h"
#include "roomwright/project/ProjectFile.h"

namespace
{
const char kRecordingSection[] = "recordings";
constexpr uint64_t kNoFact = UINT64_MAX; // absent, or no number

// The prefix "excitation", for example, gives the keys excitation_frames, excitation_channels and
// excitation_crc32.
const struct CompanionKeys
{
    const char* prefix;
    CompanionFacts RecordingFacts::*field;
} kCompanionKeys[] = {
    {"excitation", &RecordingFacts::excitation},
    {"measurement", &RecordingFacts::measurement},
};

int putRecordingKeys(dictionary* d, const void* source)
{
    const auto& facts = *static_cast<const RecordingFacts*>(source);
    IniSectionWriter w(d, kRecordingSection);
    for (const CompanionKeys& k : kCompanionKeys) {
        const CompanionFacts& c = facts.*k.field;
        w.putMask(c.frames, "%s_frames", k.prefix);
        w.putMask(c.channels, "%s_channels", k.prefix);
        w.putMask(c.crc, "%s_crc32", k.prefix);
    }
    return w.result();
}
} // namespace

int writeRecordingSection(const RecordingFacts& facts, FILE* file)
{
    // Unstated facts add no section, so a later read finds them unstated again.
    if (!facts.stated)
        return iniWriteOk;
    int (*const writers[])(dictionary*, const void*) = {&putRecordingKeys};
    return iniWriteSections(file, writers, 1, &facts);
}

RecordingFacts readRecordingSection(const dictionary* d)
{
    RecordingFacts facts;
    IniSectionReader r(d, kRecordingSection);
    for (const CompanionKeys& k : kCompanionKeys) {
        CompanionFacts& c = facts.*k.field;
        c.frames = r.getMask(kNoFact, "%s_frames", k.prefix);
        c.channels = r.getMask(kNoFact, "%s_channels", k.prefix);
        c.crc = r.getMask(kNoFact, "%s_crc32", k.prefix);
        // One usable key is enough. The others then hold UINT64_MAX, so a comparison with a real
        // companion fails.
        facts.stated |= c.frames != kNoFact || c.channels != kNoFact || c.crc != kNoFact;
    }
    return facts;
}
