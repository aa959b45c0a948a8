/*
 * Reads the fixture file into a map from row name to numbers on the first lookup and answers from
 * that map afterwards.
 */
#include "upmix_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

static std::map<std::string, std::vector<double>> load()
{
    std::map<std::string, std::vector<double>> rows;
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    if (!root) return rows;
    std::ifstream in(std::string(root) + "/tests/render/upmix_stages_fixture.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        double v;
        while (fields >> v) rows[name].push_back(v);
    }
    return rows;
}

std::vector<double> fixture_row(const std::string& name)
{
    static const std::map<std::string, std::vector<double>> rows = load();
    const auto it = rows.find(name);
    // EXPECT records the failure but does not stop the caller, which then gets an empty vector and
    // must check its size before indexing.
    EXPECT_NE(it, rows.end()) << "fixture row " << name << " missing (ZEQ_SOURCE_DIR set?)";
    return it == rows.end() ? std::vector<double>() : it->second;
}
