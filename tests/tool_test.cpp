// SPDX-License-Identifier: MIT
#include "support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::closedStdout;
using test::runTool;
using test::ToolRun;

// A name the tool may be installed or invoked under: it still calls itself
// xmldump on standard error.
const std::string otherName = "/opt/tools/other name";

// Only --help and --version are options; anything else is a file name.
TEST(Tool, ListsTheFile)
{
    for (const char* name : {"tool t.xml", "-h", "./--help", "./--version", "--versions", "--helpful"}) {
        SCOPED_TRACE(name);
        const test::TempFile file(name, "<a x='1'><b y='2'>hi</b>t</a>");
        const ToolRun run = runTool({"xmldump", name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string("File: ") + name +
                               "\nElement a pcdata:t\n--Attribute x value:1\n"
                               "--Element b pcdata:hi\n----Attribute y value:2\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(Tool, ListsTheFirstFileAndIgnoresTheRest)
{
    const test::TempFile file("first.xml", "<a/>");
    const ToolRun run = runTool({"xmldump", "first.xml", "missing.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "File: first.xml\nElement a pcdata:\n");
    EXPECT_EQ(run.err, "");
}

// The usage line names the tool as it was invoked; the help goes on after it.
TEST(Tool, AnswersUsageHelpAndVersion)
{
    const std::string version = "xmldump (xmldoc) " XMLDOC_PROJECT_VERSION "\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        bool helpFollows;
    } cases[] = {
        {{"xmldump"}, 1, "Usage: xmldump <file>\n", false},
        {{otherName}, 1, "Usage: " + otherName + " <file>\n", false},
        {{"xmldump", "--help"}, 0, "Usage: xmldump <file>\n", true},
        {{otherName, "--help", "missing.xml"}, 0, "Usage: " + otherName + " <file>\n", true},
        {{"xmldump", "--version"}, 0, version, false},
        {{otherName, "--version", "--help"}, 0, version, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        if (!c.helpFollows) {
            EXPECT_EQ(run.out, c.out);
            continue;
        }
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        // What libxml2 fetches and decompresses differs between its builds.
        for (const char* part : {"\n  --help ", "\n  --version ", "depends on the libxml2 version and build"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
}

void expectLoadFailure(const std::string& file, const std::string& reason,
                       const std::string& invokedAs = "xmldump")
{
    const ToolRun run = runTool({invokedAs, file});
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
        for (const std::string& name : {std::string("xmldump"), otherName}) {
            SCOPED_TRACE(name + " " + c.file);
            expectLoadFailure(c.file, c.reason, name);
        }
    }
}

// Where a name names no file, libxml2 up to 2.12 reads it percent-decoded:
// what failed then is the parse of the file it read, and the name's own
// reason would say that nothing was read. Whether it reads one is asked of
// its own xmlParseFile.
TEST(Tool, ANameReadAsAnotherFileGetsNoReason)
{
    const test::TempFile broken("broken tool.xml", "<a><b></a>");
    const test::TempFile listed("listed tool.xml", "<a/>");
    for (const std::string name : {"broken%20tool.xml", "listed%20tool.xml"}) {
        SCOPED_TRACE(name);
        bool loads = false;
        bool readAFile = false;
        test::standardErrorOf([&] {
            xmlResetLastError();
            loads = test::ParsedDoc(xmlParseFile(name.c_str())) != nullptr;
            const xmlError* const error = xmlGetLastError();
            readAFile = loads || (error != nullptr && error->domain != XML_FROM_IO);
        });
        if (loads) {
            const ToolRun run = runTool({"xmldump", name});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "File: " + name + "\nElement a pcdata:\n");
            EXPECT_EQ(run.err, "");
        } else {
            expectLoadFailure(name, readAFile ? "" : " (No such file or directory)");
        }
    }
}

// libxml2 2.13 and later make no file context for "-", but their
// xmlParseFile reads standard input for it, as 2.9's does.
TEST(Tool, ListsADocumentOnStandardInput)
{
    const test::TempFile file("standard input.xml", "<a x='1'><b y='2'>hi</b>t</a>");
    test::RunOptions options;
    options.stdinPath = file.path();
    const ToolRun run = test::runProgram(XMLDUMP_PATH, {"xmldump", "-"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "File: -\nElement a pcdata:t\n--Attribute x value:1\n"
                       "--Element b pcdata:hi\n----Attribute y value:2\n");
    EXPECT_EQ(run.err, "");
}

// `run` runs the tool on a file. A readable file beside the unreadable one
// must list first: a directory that the tool cannot search would answer
// "Permission denied" too.
void expectUnreadable(const std::string& file, const std::function<ToolRun(const std::string&)>& run)
{
    const test::TempFile readable(file + ".readable", "<a/>");
    const test::TempFile unreadable(file, "<a/>");
    if (chmod(unreadable.path().c_str(), 0) != 0)
        GTEST_SKIP() << "the file's permissions cannot be taken away: " << std::strerror(errno);
    const ToolRun control = run(readable.path());
    // As exec and the dynamic loader fail: a shared library the user cannot reach, say.
    if (control.status == 126 || control.status == 127)
        GTEST_SKIP() << "the tool cannot be started that way: " << control.err;
    ASSERT_EQ(control.status, 0) << control.err;
    ASSERT_EQ(control.out, "File: " + readable.path() + "\nElement a pcdata:\n");
    const ToolRun failed = run(unreadable.path());
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(test::lastLine(failed.err),
              "xmldump: " + unreadable.path() + ": Document parsing failed (Permission denied)\n");
}

// File modes do not hold back root, as the tests run in CI: there the tool
// runs as the user nobody (uid 65534), copied beside the file into a
// directory of its own that nobody can reach, wherever the build is.
TEST(Tool, AnUnreadableFileGetsItsReason)
{
    if (geteuid() != 0) {
        expectUnreadable("unreadable tool.xml", [](const std::string& file) {
            return runTool({"xmldump", file});
        });
        return;
    }
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0)
        GTEST_SKIP() << "root reads every file, and without " << setpriv
                     << " the tool cannot run as another user";
    const test::TempDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
    const std::string tool = directory.path() + "/xmldump";
    std::filesystem::copy_file(XMLDUMP_PATH, tool);
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    expectUnreadable(directory.path() + "/unreadable tool.xml", [&](const std::string& file) {
        return test::runProgram(setpriv,
                                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tool, file});
    });
}

// Opening a named pipe to learn why it failed would wait for another writer.
TEST(Tool, ANamedPipeIsNotReopenedForAReason)
{
    const std::string pipe = "tool_test.fifo";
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

// With no argument, the usage line is what cannot be written. A limit on
// the size of the files the tool writes leaves room for its line on
// standard error, which is a file too, but not for the help.
TEST(Tool, OutputThatCannotBeWrittenIsAFailure)
{
    const test::TempFile file("full.xml", "<a x='1'><b/></a>");
    const std::string limited = "tool_test." + std::to_string(getpid()) + ".limited";
    const struct {
        std::string argument;
        std::string stdoutPath;
        const char* error;
        rlim_t fileSizeLimit = RLIM_INFINITY;
    } cases[] = {
        {"full.xml", "/dev/full", "xmldump: cannot write the listing: No space left on device\n"},
        {"full.xml", closedStdout, "xmldump: cannot write the listing: Bad file descriptor\n"},
        {"--help", "/dev/full", "xmldump: cannot write the help: No space left on device\n"},
        {"--help", limited, "xmldump: cannot write the help: File too large\n", 200},
        {"--version", "/dev/full", "xmldump: cannot write the version: No space left on device\n"},
        {"--version", closedStdout, "xmldump: cannot write the version: Bad file descriptor\n"},
        {"", "/dev/full", "xmldump: cannot write the usage line: No space left on device\n"},
        {"", closedStdout, "xmldump: cannot write the usage line: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        for (const std::string& name : {std::string("xmldump"), otherName}) {
            SCOPED_TRACE(name + " " + c.argument + " >" + c.stdoutPath);
            std::vector<std::string> args = {name};
            if (!c.argument.empty())
                args.push_back(c.argument);
            const ToolRun run = runTool(args, c.stdoutPath, c.fileSizeLimit);
            std::remove(limited.c_str());
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, c.error);
        }
    }
}

// AddressSanitizer reserves terabytes for its shadow memory, which no data
// limit that a test could set leaves room for.
#if defined(__SANITIZE_ADDRESS__)
const bool underAddressSanitizer = true;
#elif defined(__has_feature)
const bool underAddressSanitizer = __has_feature(address_sanitizer);
#else
const bool underAddressSanitizer = false;
#endif

// Running out of memory is a failure that says so, never an empty success.
TEST(Tool, RunningOutOfMemoryIsAFailure)
{
    if (underAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a data limit";
    // Room for the tool and a small document, not for 100 MB of values.
    test::RunOptions limited;
    limited.dataLimit = rlim_t{32} << 20;
    const test::TempFile small("tool small.xml", "<a x='1'/>");
    const ToolRun fits = test::runProgram(XMLDUMP_PATH, {"xmldump", small.path()}, limited);
    ASSERT_EQ(fits.status, 0) << fits.err;
    ASSERT_EQ(fits.out, "File: tool small.xml\nElement a pcdata:\n--Attribute x value:1\n");

    // 400,000 elements of one attribute each: 4 MB of text, and a tree of
    // more than 32 MB. (Values that entities expand would take less text, but
    // libxml2 2.15 refuses the amplification itself.)
    std::string xml = "<r>";
    for (int i = 0; i < 400000; ++i)
        xml += "<e v='x'/>";
    const test::TempFile big("tool big.xml", xml + "</r>");
    const ToolRun run = test::runProgram(XMLDUMP_PATH, {"xmldump", big.path()}, limited);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::lastLine(run.err), "xmldump: std::bad_alloc\n");
}

} // namespace
