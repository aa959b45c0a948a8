/*
 * Narrows a GoogleTest run to the tests defined in named source files and refuses a run that would
 * test nothing. selectTestsOfSources() removes its own flag from argv, walks every registered
 * test, and joins the names that pass both the file check and the current filter into a new
 * filter. The filter is evaluated here by matchesTestFilter(), so its rules have to agree with
 * GoogleTest's. Call it after GoogleTest has parsed its flags and before the tests run.
 */
#include "TestSelection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zeq {

namespace {

const char kSourcesFlag[] = "--zeq_sources=";

bool globMatches(const char* pattern, const char* patternEnd, const char* name)
{
    for (; pattern != patternEnd; ++pattern, ++name) {
        if (*pattern == '*') {
            // The star tries every remaining tail of the name, the empty one included. For "a*c"
            // on "abbc" the tails "bbc" and "bc" fail and "c" matches.
            for (const char* rest = name;; ++rest) {
                if (globMatches(pattern + 1, patternEnd, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        if (*name == '\0' || (*pattern != '?' && *pattern != *name))
            return false;
    }
    return *name == '\0';
}

// Whether the name matches one of the ':'-separated patterns in [begin, end).
bool matchesAnyPattern(const char* begin, const char* end, const char* name)
{
    // An empty pattern, as in "A::B" or after a last colon, is skipped and matches nothing.
    // Stepping past end finishes the loop.
    while (begin <= end) {
        const char* colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<size_t>(end - begin)));
        const char* patternEnd = colon != nullptr ? colon : end;
        if (patternEnd != begin && globMatches(begin, patternEnd, name))
            return true;
        begin = patternEnd + 1;
    }
    return false;
}

std::vector<std::string> splitOnComma(const std::string& list)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        // Empty parts are dropped, so "a.cpp,,b.cpp," gives two names.
        if (comma > start)
            parts.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

// __FILE__ may be absolute or relative to the build folder; the source's
// path within the tree ends it either way.
bool definedIn(const char* file, const std::vector<std::string>& sources)
{
    const size_t length = std::strlen(file);
    for (const auto& source : sources) {
        // The length is compared first, so the pointer below never falls before the start of file.
        if (length < source.size() || std::strcmp(file + length - source.size(), source.c_str()) != 0)
            continue;
        // The match must begin at a folder boundary: "Test.cpp" fits "tests/Test.cpp" but not
        // "tests/MyTest.cpp".
        if (length == source.size() || file[length - source.size() - 1] == '/')
            return true;
    }
    return false;
}

} // namespace

bool matchesTestFilter(const char* fullName, const char* filter)
{
    const char* end = filter + std::strlen(filter);
    const char* dash = std::strchr(filter, '-');
    const char* positiveEnd = dash != nullptr ? dash : end;
    // Nothing before the dash means every test, so "-A.*" runs all but those of A.
    const bool positive = positiveEnd == filter ? true : matchesAnyPattern(filter, positiveEnd, fullName);
    return positive && (dash == nullptr || !matchesAnyPattern(dash + 1, end, fullName));
}

bool selectTestsOfSources(int& argc, char** argv)
{
    std::vector<std::string> sources;
    bool given = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kSourcesFlag, sizeof kSourcesFlag - 1) == 0) {
            // Set even for an empty list, which then names no file and ends in the refusal below.
            given = true;
            for (auto& s : splitOnComma(argv[i] + sizeof kSourcesFlag - 1))
                sources.push_back(s);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Keeps the null that ends argv in place after the list has shrunk.
    argv[argc] = nullptr;

    const std::string filter = GTEST_FLAG_GET(filter);
    const auto* unit = ::testing::UnitTest::GetInstance();
    std::string chosen;
    int defined = 0;
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const auto* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* info = suite->GetTestInfo(t);
            if (given && !definedIn(info->file(), sources))
                continue;
            // Counted before the filter is applied, so the messages can tell files without tests
            // from a filter that excludes them all.
            ++defined;
            const std::string name = std::string(suite->name()) + "." + info->name();
            if (!matchesTestFilter(name.c_str(), filter.c_str()))
                continue;
            if (!chosen.empty())
                chosen += ':';
            chosen += name;
        }
    }
    if (given && defined == 0) {
        std::fprintf(stderr, "%s: none of these files defines a test of this program:\n", argv[0]);
        for (const auto& s : sources)
            std::fprintf(stderr, "  %s\n", s.c_str());
        return false;
    }
    // A run of no test would pass while testing nothing.
    if (chosen.empty() && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "%s: the filter \"%s\" chooses none of the %d tests %s\n", argv[0], filter.c_str(),
                     defined, given ? "of the files named" : "of this program");
        return false;
    }
    // The list is empty here only when tests are being listed; "-*" then excludes everything,
    // where an empty filter would not.
    if (given)
        GTEST_FLAG_SET(filter, chosen.empty() ? std::string("-*") : chosen);
    return true;
}

} // namespace zeq
