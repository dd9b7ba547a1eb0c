// SPDX-License-Identifier: MIT
#include "support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using test::closedStdout;
using test::runTool;
using test::ToolRun;

TEST(Tool, ListsTheFile)
{
    const test::TempFile file("tool t.xml", "<a x='1'><b y='2'>hi</b>t</a>");
    const ToolRun run = runTool({"xmldump", "tool t.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "File: tool t.xml\nElement a pcdata:t\n--Attribute x value:1\n"
                       "--Element b pcdata:hi\n----Attribute y value:2\n");
    EXPECT_EQ(run.err, "");
}

TEST(Tool, ListsTheFirstFileAndIgnoresTheRest)
{
    const test::TempFile file("first.xml", "<a/>");
    const ToolRun run = runTool({"xmldump", "first.xml", "missing.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "File: first.xml\nElement a pcdata:\n");
    EXPECT_EQ(run.err, "");
}

TEST(Tool, WithoutAFileWritesUsageUnderTheNameItWasInvokedBy)
{
    for (const char* name : {"xmldump", "/opt/tools/other name"}) {
        SCOPED_TRACE(name);
        const ToolRun run = runTool({name});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, std::string("Usage: ") + name + " <file>\n");
        EXPECT_EQ(run.err, "");
    }
}

void expectLoadFailure(const std::string& file, const std::string& reason)
{
    const ToolRun run = runTool({"xmldump", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::lastLine(run.err), "xmldump: " + file + ": Document parsing failed" + reason + "\n");
}

// A file that cannot be read gets the system's reason; standard input ("-",
// empty here) and URLs are left to libxml2's diagnostics.
TEST(Tool, LoadFailuresWriteOneLineOnStandardErrorOnly)
{
    const test::TempFile broken("broken tool.xml", "<a><b></a>");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"broken tool.xml", ""},
        {"missing.xml", " (No such file or directory)"},
        {".", " (Is a directory)"},
        {"broken tool.xml/inner.xml", " (Not a directory)"},
        {"-", ""},
        {"file:///no/such/directory/missing.xml", ""},
        {"x-local+1.0://missing.xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectLoadFailure(c.file, c.reason);
    }
}

// File modes do not hold back root, as the tests run in CI.
TEST(Tool, AnUnreadableFileGetsItsReason)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const test::TempFile unreadable("unreadable tool.xml", "<a/>");
    ASSERT_EQ(chmod(unreadable.path().c_str(), 0), 0);
    expectLoadFailure(unreadable.path(), " (Permission denied)");
}

// Opening a named pipe to learn why it failed would wait for another writer.
TEST(Tool, ANamedPipeIsNotReopenedForAReason)
{
    const std::string pipe = "tool_test." + std::to_string(getpid()) + ".fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        alarm(60);
        const int fd = open(pipe.c_str(), O_WRONLY);
        _exit(fd >= 0 && write(fd, "<a", 2) == 2 ? 0 : 1);
    }
    expectLoadFailure(pipe, "");
    waitpid(writer, nullptr, 0);
    std::remove(pipe.c_str());
}

TEST(Tool, AListingThatCannotBeWrittenIsAFailure)
{
    const test::TempFile file("full.xml", "<a x='1'><b/></a>");
    const struct {
        std::string stdoutPath;
        const char* error;
    } cases[] = {
        {"/dev/full", "xmldump: cannot write the listing: No space left on device\n"},
        {closedStdout, "xmldump: cannot write the listing: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stdoutPath);
        const ToolRun run = runTool({"xmldump", "full.xml"}, c.stdoutPath);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.error);
    }
}

} // namespace
