// The text report: the processing of every loudspeaker in words, then each
// equaliser as biquad coefficients at 48 kHz. Written through a temporary
// file beside the target, so a failed write leaves an older report whole.
#include "roomwright/controller/MEZDelegate.h"

#include "common/ov_eq_type.h"
#include "device/zeq_number_text.h"
#include "device/zeq_safe_file.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DataFileChooser.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/Dialogs.h"
#include "ui/SaveLock.h"
#include "ui/UnsyncedSave.h"

#include <algorithm>
#include <vector>

namespace
{
const char* const kRule = "==================================================";
const char* const kEdge = "=============";
constexpr int kIndent = 4;

void banner(FILE* file, const char* title)
{
    std::fprintf(file, "%s\n%s\n%s\n\n", kRule, title, kRule);
}

// The slots of loudspeaker c that hold an equaliser, in slot order.
std::vector<int> usedSlots(int c)
{
    // With neq at 3 and types 1, 0, 1 the result is {0, 2}: a gap is skipped, and the numbers stay
    // real slot indices that the format calls can use.
    std::vector<int> slots;
    // Both limits are needed: neq is the mixer's own count, while kMixerEqSlots keeps the index
    // inside the array if neq is larger.
    for (int s = 0; s < currentMixer.neq && s < kMixerEqSlots; ++s) {
        const int type = currentMixer.eq[c][s].type;
        // Type 0 is what a mixer reset leaves in a slot, so a reset slot drops out of the report.
        if (type >= 1 && type < MEZ_EQ_TYPE_COUNT)
            slots.push_back(s);
    }
    return slots;
}

// Taking the array by reference fixes its size at compile time. The precision in the format stops
// the read at kNameSize, so a name that fills the array without a terminator still prints.
void nameLine(FILE* file, const char (&name)[kNameSize])
{
    std::fprintf(file, "%s %.*s %s\n", kEdge, kNameSize, name, kEdge);
}

void countLine(FILE* file, size_t count)
{
    if (count == 0)
        std::fprintf(file, "No Equalizers\n");
    else
        std::fprintf(file, "%d Equalizers:\n", (int)count);
}

// Plain function with a context pointer, the form zeq_safe_save takes; the pointer must be the
// MEZDelegate that saveReport passes.
int writeReportInto(FILE* file, void* delegate)
{
    static_cast<MEZDelegate*>(delegate)->writeReport(file);
    return 0;
}
} // namespace

void MEZDelegate::writeReport(FILE* file)
{
    const MeasurementSettings& m = currentProject.measurement;
    // The count comes from project data and indexes the names and the mixer arrays, so it is
    // clamped first; zero or less gives the two banners alone.
    const int speakers = std::clamp((int)m.nchan_spk, 0, kMaxSpeakers);

    banner(file, "          Signal Processing Per Channel");
    for (int c = 0; c < speakers; ++c) {
        nameLine(file, m.names_spk[c]);
        // The helper gets the same format as the print, so change both together: under %.1f a
        // plain -0.04 would come out as -0.0.
        std::fprintf(file, "Gain: %.1f dB\n", zeq_unsigned_zero("%.1f", currentMixer.gain_trim[c]));
        std::fprintf(file, "Delay: %.1f ms\n", zeq_unsigned_zero("%.1f", currentMixer.delay_trim[c]));
        std::fprintf(file, "Polarity: %s\n", currentMixer.polarity[c] != 0 ? "On" : "Off");
        const std::vector<int> slots = usedSlots(c);
        countLine(file, slots.size());
        for (int s : slots) {
            char* text = nullptr;
            formatEQText(c, s, false, true, &text);
            // The empty string padded to width kIndent yields the four leading spaces; a text left
            // null gives a line with the indent only.
            std::fprintf(file, "%*s%s\n", kIndent, "", text != nullptr ? text : "");
        }
        std::fprintf(file, "\n");
    }

    banner(file, "         Biquad Coefficients 48000 Hz");
    for (int c = 0; c < speakers; ++c) {
        nameLine(file, m.names_spk[c]);
        // The same slot filter as in the first part, so both parts show equal counts in equal
        // order.
        const std::vector<int> slots = usedSlots(c);
        countLine(file, slots.size());
        for (int s : slots) {
            char* lines = nullptr;
            formatEQCoefficients(c, s, &lines);
            std::fprintf(file, "%s\n", lines != nullptr ? lines : "");
        }
        std::fprintf(file, "\n");
    }
}

bool MEZDelegate::saveReport()
{
    storeTabSelection();
    const juce::File chosen = chooseDataFileToSave("Save report as...", ".txt");
    if (chosen == juce::File())
        return false;
    // Stored before the write, so the folder is remembered even if the save fails.
    RoomwrightApplication::getPreferences().setLastDataFileDirectory(chosen.getParentDirectory());

    const int status = saveUnderLock(chosen, [&] {
        return zeq_safe_save(chosen.getFullPathName().toRawUTF8(), &writeReportInto, this);
    });
    if (status != 0)
        Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon,
                              "An error occurred while saving the report.\n",
                              saveFailureText(chosen, status, "Please try to save again in a different directory."),
                              {{"OK", 1, {}}}});
    // True means a file was chosen, even after a failed write, which the alert has already
    // reported; false means no file was chosen.
    return true;
}
