// Text that comes from outside the program (project and settings files, the
// device link, OSC messages, WAV and calibration files, preferences, the
// command line) as a juce::String.
//
// The framework's own UTF-8 constructors trust their bytes: a byte that is
// not UTF-8 makes them size the string by decoding and copy to the real end,
// past the buffer they made. Every outside text is turned into a String here
// and nowhere else.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Bytes looked at of a text whose buffer size is not known.
constexpr size_t kExternalTextMaxBytes = 1 << 16;
// Characters of an outside value that a message quotes.
constexpr int kExternalTextQuoteChars = 60;
// No limit on characters (the byte limit still holds).
constexpr int kExternalTextAllChars = -1;

// The text of `bytes` up to the first NUL or `size` bytes, whichever comes
// first; each sequence that is not UTF-8 (a lone continuation byte, a cut
// sequence, an overlong form, a surrogate, a byte 0xF5..0xFF) becomes one
// U+FFFD per maximal broken piece. With maxChars >= 0 a longer text keeps its
// first maxChars characters followed by "...". A null `bytes` gives "".
juce::String externalText(const char* bytes, size_t size = kExternalTextMaxBytes,
                          int maxChars = kExternalTextAllChars);
