// SPDX-License-Identifier: MIT
// Every test process works in a directory of its own under the temporary
// directory, removed with all it holds once its tests have run: the files
// the tests write never land where the tests were started, and two runs at
// once never meet.
#include "support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class OwnWorkingDirectory : public testing::Environment {
public:
    void SetUp() override
    {
        directory = std::make_unique<test::TempDirectory>();
        ASSERT_FALSE(directory->path().empty()) << "no directory could be made under the temporary directory";
        started = std::filesystem::current_path();
        std::filesystem::current_path(directory->path());
    }

    void TearDown() override
    {
        if (!started.empty())
            std::filesystem::current_path(started);
        directory.reset();
    }

private:
    std::filesystem::path started;
    std::unique_ptr<test::TempDirectory> directory;
};

[[maybe_unused]] testing::Environment* const ownWorkingDirectory =
    testing::AddGlobalTestEnvironment(new OwnWorkingDirectory);

} // namespace
