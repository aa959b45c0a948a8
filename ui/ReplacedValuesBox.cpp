#include "ui/ReplacedValuesBox.h"

#include <vector>

#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

namespace
{
constexpr int kContinue = 1;
// The list holds at most 32 replacements of a few hundred bytes each.
constexpr size_t kTextSize = 16384;
} // namespace

bool acceptReplacedValues(std::initializer_list<const zeq_file_report*> reports)
{
    const std::vector<const zeq_file_report*> list(reports);
    std::vector<char> text(kTextSize);
    if (zeq_file_report_list_replaced(list.data(), (int)list.size(), text.data(), text.size()) == 0)
        return true;
    // The list quotes the file's own bytes.
    const AlertRequest request {juce::MessageBoxIconType::WarningIcon,
                                "Invalid settings found",
                                externalText(text.data(), text.size()),
                                {{"Continue", kContinue, {}}, {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}}};
    return Dialogs::get().alert(request) == kContinue;
}
