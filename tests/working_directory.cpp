// SPDX-License-Identifier: MIT
// Every test process works in a directory of its own under the temporary
// directory, removed with all it holds once its tests have run: the files
// the tests write never land where the tests were started, and two runs at
// once never meet.
#include "support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// A test program that a test starts again (GoogleTest does, for a death
// test) works in its parent's directory: it may die before it could remove
// one of its own.
const char* const inheritedDirectory = "XMLDOC_TEST_WORKING_DIRECTORY";

class OwnWorkingDirectory : public testing::Environment {
public:
    void SetUp() override
    {
        started = std::filesystem::current_path();
        std::error_code failed;
        if (const char* const parents = std::getenv(inheritedDirectory)) {
            std::filesystem::current_path(parents, failed);
            if (!failed)
                return;
        }
        directory = std::make_unique<test::TempDirectory>();
        ASSERT_FALSE(directory->path().empty()) << "no directory could be made under the temporary directory";
        std::filesystem::current_path(directory->path());
        ASSERT_EQ(setenv(inheritedDirectory, directory->path().c_str(), 1), 0);
    }

    void TearDown() override
    {
        if (!started.empty())
            std::filesystem::current_path(started);
        if (directory != nullptr)
            unsetenv(inheritedDirectory);
        directory.reset();
    }

private:
    std::filesystem::path started;
    std::unique_ptr<test::TempDirectory> directory;
};

[[maybe_unused]] testing::Environment* const ownWorkingDirectory =
    testing::AddGlobalTestEnvironment(new OwnWorkingDirectory);

} // namespace
