// A fresh folder for the files a test exchanges with its numpy oracle,
// removed when the test passed and kept to look into a failure.
#pragma once

#include "oracle_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

struct scratch_dir {
    std::string path = zeqtest::oracleDir();
    scratch_dir() { EXPECT_FALSE(path.empty()); }
    ~scratch_dir()
    {
        std::error_code ignored;
        if (!path.empty() && !testing::Test::HasFailure()) std::filesystem::remove_all(path, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};
