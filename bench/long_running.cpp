// SPDX-License-Identifier: MIT
// What a long-running program keeps: loads LARGE and destroys it, then loads
// and destroys SMALL ten times, and prints the process's resident KiB after
// each step.
#include <xml/xml.hpp>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>

namespace {

long residentKibibytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: long_running LARGE SMALL\n");
        return 1;
    }
    try {
        std::printf("started: %ld KiB\n", residentKibibytes());
        {
            const XML::Document large(argv[1]);
            std::printf("large loaded: %ld KiB\n", residentKibibytes());
        }
        std::printf("large destroyed: %ld KiB\n", residentKibibytes());
        for (int i = 1; i <= 10; ++i) {
            {
                const XML::Document small(argv[2]);
            }
            if (i == 1 || i == 10)
                std::printf("small loaded and destroyed %d time%s: %ld KiB\n", i, i == 1 ? "" : "s",
                            residentKibibytes());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "long_running: %s\n", e.what());
        return 1;
    }
    return 0;
}
