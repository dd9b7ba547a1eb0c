// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_TOOL_RUNNER_HPP
#define XMLDOC_TESTS_TOOL_RUNNER_HPP

#include "support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// Runs the xmldump built beside the tests (XMLDUMP_PATH), or another program,
// as a child process.
namespace test {

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when ended by a signal
};

const std::string closedStdout = "(closed)";

struct RunOptions {
    // Standard output goes to this file, or is captured in ToolRun::out when
    // empty, or is closed when it is `closedStdout`.
    std::string stdoutPath;
    // The child's RLIMIT_DATA, in bytes: what malloc may take.
    rlim_t dataLimit = RLIM_INFINITY;
    // The child's RLIMIT_FSIZE, in bytes: how large a file it may write.
    // A write past it fails with EFBIG, SIGXFSZ being ignored.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Standard input reads this file.
    std::string stdinPath = "/dev/null";
};

// Runs `executable` with `args` as its whole argv (argv[0] included).
inline ToolRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                          const RunOptions& options = {})
{
    const std::string outPath = "tool_run.out";
    const std::string errPath = "tool_run.err";
    const std::string& stdoutPath = options.stdoutPath;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string target = stdoutPath.empty() || stdoutPath == closedStdout ? outPath : stdoutPath;
        const int in = open(options.stdinPath.c_str(), O_RDONLY);
        const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        if (stdoutPath == closedStdout)
            close(1);
        const rlimit data{options.dataLimit, options.dataLimit};
        if (options.dataLimit != RLIM_INFINITY && setrlimit(RLIMIT_DATA, &data) != 0)
            _exit(127);
        const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
        if (options.fileSizeLimit != RLIM_INFINITY &&
            (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fileSize) != 0))
            _exit(127);
        // A tool that hangs ends by a signal instead of hanging the test.
        alarm(60);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ToolRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = stdoutPath.empty() ? slurpFile(outPath) : "";
    run.err = slurpFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

// Runs the xmldump built beside the tests.
inline ToolRun runTool(const std::vector<std::string>& args, const std::string& stdoutPath = "",
                       rlim_t fileSizeLimit = RLIM_INFINITY)
{
    RunOptions options;
    options.stdoutPath = stdoutPath;
    options.fileSizeLimit = fileSizeLimit;
    return runProgram(XMLDUMP_PATH, args, options);
}

// The last line of `text`, newline included: libxml2's own diagnostics may
// come before the tool's line on standard error.
inline std::string lastLine(const std::string& text)
{
    if (text.size() < 2)
        return text;
    const std::size_t previous = text.rfind('\n', text.size() - 2);
    return previous == std::string::npos ? text : text.substr(previous + 1);
}

} // namespace test

#endif
