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
    std::vector<std::string> listed; // taken: lines the box of replaced values holds, each with the
                                     // line of its key (none: no box)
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

// The box's line for a value of the default file replaced by `used`.
inline std::string listed(const std::string& key, const std::string& section, const std::string& value,
                          const std::string& used)
{
    return line(defaultFile(), key) + ", " + section + ":" + key + ": \"" + value + "\" -> " + used;
}

// A taken file: the default one with one value, listed as replaced by `used`.
inline Case replaced(const char* what, const std::string& section, const std::string& key, const std::string& value,
                     const std::string& used)
{
    return {what, withValue(defaultFile(), key, value), "", {listed(key, section, value, used)}};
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
                     {line(good, "eq_6_gain_dB") + ", calibration:eq_6_gain_dB: \"+0.00" + fffd
                      + "+0.00 +0.00 +0.00 +0.00 +0.00 +0.00\" -> "}});
    cases.push_back(replaced("a volume that is no number", "control", "volume_dB", "abc", "-40.0"));
    cases.push_back(replaced("a volume with a decimal comma", "control", "volume_dB", "-20,5", "-40.0"));
    cases.push_back(replaced("a volume out of range", "control", "volume_dB", "+99.0", "+10.0"));
    cases.push_back(replaced("an identifier in hexadecimal", "setup", "remote_id", "0x0003", "0"));
    // A subsonic frequency that is no number is the filter off, and says so.
    for (const char* value : {"abc", "30abc", "nan", "0x20", "35,5", ""})
        cases.push_back(replaced("a subsonic frequency that is no number", "calibration", "subsonic_freq_Hz", value, "0"));
    cases.push_back(replaced("a subsonic frequency out of range", "calibration", "subsonic_freq_Hz", "150", "100"));
    // The EQ-on gain the device takes, -6..+6 dB.
    cases.push_back(replaced("a huge EQ-on gain", "calibration", "eq_on_gain_dB", "1e30", "+6.0"));
    cases.push_back(replaced("an EQ-on gain far below", "calibration", "eq_on_gain_dB", "-999", "-6.0"));
    cases.push_back(replaced("an EQ-on gain far above", "calibration", "eq_on_gain_dB", "1e3", "+6.0"));
    // Other keys read the same way.
    cases.push_back(replaced("an early-reflection time out of range", "setup", "clarity_er_ms", "500 20 20 20",
                             "100       20       20       20"));
    cases.push_back(replaced("an identifier beyond a byte", "setup", "remote_id", "300", "44"));
    cases.push_back(replaced("a mode no byte carries", "presets", "preset_2_mode", "99999", "0"));
    cases.push_back(replaced("a switch that is no word of the list", "setup", "clarity_tuning", "YES", "OFF"));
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
