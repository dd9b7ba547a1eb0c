// SPDX-License-Identifier: MIT
#include "support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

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

TEST(Tool, LoadFailuresWriteOneLineOnStandardErrorOnly)
{
    const test::TempFile broken("broken tool.xml", "<a><b></a>");
    for (const char* file : {"broken tool.xml", "missing.xml"}) {
        SCOPED_TRACE(file);
        const ToolRun run = runTool({"xmldump", file});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::string last = std::string("xmldump: ") + file + ": Document parsing failed\n";
        ASSERT_GE(run.err.size(), last.size());
        // libxml2's own diagnostics may come first.
        EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
    }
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
