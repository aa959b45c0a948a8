// The box both programs show before they use a file whose values had to be
// replaced (out of range, or not wholly numbers): one text for one file,
// whichever program opens it.
#pragma once

#include <initializer_list>

#include "device/zeq_file_report.h"

// Lists the values the reports replaced (zeq_file_report_list_replaced) in a
// box titled "Invalid settings found" with "Continue" and "Cancel" (Escape).
// True when nothing was replaced or the user chose Continue.
bool acceptReplacedValues(std::initializer_list<const zeq_file_report*> reports);
