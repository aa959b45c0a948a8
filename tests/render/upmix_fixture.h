// Known answers written by upmix_stages_oracle.py (numpy) into
// upmix_stages_fixture.txt: one named row of numbers per line.
#pragma once

#include <string>
#include <vector>

// The row called name; fails the calling test when the file or row is missing.
std::vector<double> fixture_row(const std::string& name);
