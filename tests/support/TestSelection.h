// The tests of one folder share a program; each CTest test runs it with
// --zeq_sources=<file>,<file>... and so runs only the tests its own source
// files define.
#pragma once

namespace zeq {

// Call after ::testing::InitGoogleTest. Takes --zeq_sources=... out of argv
// and narrows GoogleTest's filter to the registered tests defined in those
// files (paths relative to the source tree), keeping what --gtest_filter
// already chose. Without the argument every test stays selected. Returns
// false, having said why on standard error, when the files define no test
// or the selection chooses none (unless tests are only listed).
bool selectTestsOfSources(int& argc, char** argv);

// Whether a test's full name matches a GoogleTest filter
// ("pos1:pos2-neg1:neg2", with * and ? wildcards).
bool matchesTestFilter(const char* fullName, const char* filter);

} // namespace zeq
