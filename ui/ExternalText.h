// Text that comes from outside the program (project and settings files, the
// device link, OSC messages, WAV and calibration files, preferences, the
// command line) as a juce::String.
//
// The toolkit as released sized a UTF-8 string by decoding it, where a byte
// that is not UTF-8 ended the count, and copied it to the real end, past the
// buffer it made. It is built here with a patch (cmake/juce-patches): its
// strings keep their bytes, reserve what they copy and read each broken
// piece as U+FFFD, as this conversion does. Every outside text still becomes
// a String here: valid, bounded, quoted the same way everywhere.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Never compiled against the toolkit's original headers.
#ifndef ZEQ_JUCE_STRICT_UTF8
#error "the toolkit's headers are not the patched copy of cmake/ZeqJuceModules.cmake"
#endif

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

// The text a String of outside bytes shows, as valid text: the toolkit keeps
// a name's bytes as they are (so the file it names still opens) and reads
// each broken piece as U+FFFD; this is that reading, for text that leaves the
// program (a window title) or must be valid. The whole String is read.
juce::String externalText(const juce::String& text);
