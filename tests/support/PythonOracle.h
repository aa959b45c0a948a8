// Runs an oracle script of the test tree with Debian's Python and returns
// what it printed; a failed run fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// script: path below the source tree; args: passed as they are (no quoting).
inline std::string runPythonOracle(const std::string& script, const std::string& args)
{
    const char* python = std::getenv("ZEQ_PYTHON");
    const char* source = std::getenv("ZEQ_SOURCE_DIR");
    if (python == nullptr || source == nullptr) {
        ADD_FAILURE() << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
        return {};
    }
    const std::string command = std::string(python) + " " + source + "/" + script + " " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    return out;
}

// The numbers of an oracle's output, in order.
inline std::vector<double> oracleNumbers(const std::string& out)
{
    std::vector<double> values;
    std::istringstream in(out);
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}
