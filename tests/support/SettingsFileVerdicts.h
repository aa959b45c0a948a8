// One settings file, one verdict: the cases both programs' tests open (Setwright's
// Open, Roomwright's Import .zeq), each an edit of the library's default
// settings file with the verdict every program must give: refused with a
// reason, or taken after the box that lists the values replaced.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ByteShapes.h"
#include "support/TextLines.h"

namespace verdicts {

struct Case
{
    const char* what;
    std::string text;          // the file's bytes
    std::string reason;        // refused: the reason after the program's own first line; "" when taken
    std::vector<std::string> listed; // taken: lines the box of replaced values holds (none: no box)
};

// The default settings file of model 4096, as the savers write it.
inline std::string defaultFile()
{
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : "") + "/tests/device/fixtures/default_4096.zeq",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using byteshapes::withValue;

inline std::string line(const std::string& text, const std::string& key)
{
    return "Line " + std::to_string(textlines::lineOf(text, key + " "));
}

inline std::vector<Case> all()
{
    const std::string good = defaultFile();
    const std::string fffd = "\xEF\xBF\xBD";
    std::vector<Case> cases;
    // A list whose one item is two numbers run together: the list is short.
    cases.push_back({"a gain list of one item that is no number", withValue(good, "eq_6_gain_dB", "+0.00\xF0+0.00"),
                     line(good, "eq_6_gain_dB") + ", calibration:eq_6_gain_dB: \"+0.00" + fffd
                         + "+0.00\" is not a valid value.",
                     {}});
    // The same item among the six the list needs: it is replaced.
    const std::string sixth = "+0.00\xF0+0.00 +0.00 +0.00 +0.00 +0.00 +0.00";
    cases.push_back({"a gain item that is no number", withValue(good, "eq_6_gain_dB", sixth), "",
                     {"calibration:eq_6_gain_dB: \"+0.00" + fffd + "+0.00 +0.00 +0.00 +0.00 +0.00 +0.00\" -> "}});
    cases.push_back({"a volume that is no number", withValue(good, "volume_dB", "abc"), "",
                     {"control:volume_dB: \"abc\" -> -40.0"}});
    cases.push_back({"a volume with a decimal comma", withValue(good, "volume_dB", "-20,5"), "",
                     {"control:volume_dB: \"-20,5\" -> -40.0"}});
    cases.push_back({"a volume out of range", withValue(good, "volume_dB", "+99.0"), "",
                     {"control:volume_dB: \"+99.0\" -> +10.0"}});
    cases.push_back({"an identifier in hexadecimal", withValue(good, "remote_id", "0x0003"), "",
                     {"setup:remote_id: \"0x0003\" -> 0"}});
    cases.push_back({"a count in hexadecimal", withValue(good, "num_inputs", "0x10"),
                     line(good, "num_inputs") + ", inputs:num_inputs: \"0x10\" is not a valid value.", {}});
    cases.push_back({"a word that is no word of the list", withValue(good, "mute", "MAYBE"),
                     line(good, "mute") + ", control:mute: \"MAYBE\" is not a valid value.", {}});
    const size_t inputs = good.find("[inputs]");
    std::string broken = good;
    broken.insert(inputs, "speakers: all of them\n");
    cases.push_back({"a broken line", broken,
                     "Line " + std::to_string(textlines::lineOf(broken, "speakers:"))
                         + ": \"speakers: all of them\" is neither a section, a setting nor a comment.",
                     {}});
    std::string nul = good;
    nul.insert(good.find("\nvolume_dB ") + 4, 1, '\0');
    cases.push_back({"a NUL byte inside a line", nul, line(good, "volume_dB") + ": The line holds a NUL byte.", {}});
    cases.push_back({"the default file", good, "", {}});
    return cases;
}

} // namespace verdicts
