// Running the numpy oracles of these tests and exchanging raw float32 files with them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zeqtest {

// A fresh folder for one test's files.
inline std::string oracleDir()
{
    std::string t = testing::TempDir() + "zeq-oracle-XXXXXX";
    return mkdtemp(&t[0]) != nullptr ? t : std::string();
}

// Runs /usr/bin/python3 (ZEQ_PYTHON) on a script with arguments; true on exit status 0.
inline bool runPython(const std::string& script, const std::string& args)
{
    const char* py = std::getenv("ZEQ_PYTHON");
    const std::string cmd = std::string(py != nullptr ? py : "/usr/bin/python3") + " " + script + " " + args;
    return std::system(cmd.c_str()) == 0;
}

// Path of a file in the source tree (ZEQ_SOURCE_DIR).
inline std::string sourcePath(const std::string& relative)
{
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

inline std::vector<float> readFloats(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<float> v(f ? size_t(f.tellg()) / sizeof(float) : 0);
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return v;
}

inline bool writeFloats(const std::string& path, const float* data, size_t n)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(n * sizeof(float)));
    return bool(f);
}

inline bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream f(path);
    f << text;
    return bool(f);
}

} // namespace zeqtest
