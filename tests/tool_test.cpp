#include "support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when ended by a signal
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs xmldump with `args` as its whole argv (argv[0] included), standard
// output going to `stdoutPath` unless that is empty, or closed when it is
// `closedStdout`.
const std::string closedStdout = "(closed)";

ToolRun runTool(const std::vector<std::string>& args, const std::string& stdoutPath = "")
{
    // Per process, so that tests may run in parallel.
    const std::string stem = "tool_test." + std::to_string(getpid());
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string target = stdoutPath.empty() || stdoutPath == closedStdout ? outPath : stdoutPath;
        const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        if (stdoutPath == closedStdout)
            close(1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(XMLDUMP_PATH, argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ToolRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = stdoutPath.empty() ? slurp(outPath) : "";
    run.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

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
