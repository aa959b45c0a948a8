// Lines of a file's text, for tests that expect a message naming a line.
#pragma once

#include <string>

namespace textlines {

// The line (from 1) of the first line of `text` that starts with `start`; 0
// when there is none.
inline int lineOf(const std::string& text, const std::string& start)
{
    size_t at = text.compare(0, start.size(), start) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos)
        return 0;
    if (at > 0)
        ++at;
    int line = 1;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    return line;
}

} // namespace textlines
