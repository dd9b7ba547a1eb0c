// SPDX-License-Identifier: MIT
// Loads one file one way, CYCLES times (default once), destroying each tree
// before the next load, and prints the seconds of every cycle (processor
// time) on one line, then the process's peak resident size in KiB. Run once
// per process so that each side sees a heap only its own loads have touched:
// the first cycle is what a fresh program pays, later ones what a
// long-running program that loads repeatedly pays. With --count it prints
// what the tree holds instead, so that every side can be checked to read
// the same document.
#include "targets.hpp"

#include <libxml/parser.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text a load from memory or a stream reads is the caller's, held
// before the first cycle and for the whole run.
void prepare(bench::Source& source, bench::Input input)
{
    if (input == bench::Input::memory)
        source.text = readFile(source.path);
    else if (input == bench::Input::stream)
        source.stream.str(readFile(source.path));
}

// User and system time of this process, which, unlike wall time, the other
// processes of a busy machine do not stretch.
double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The peak of this program's own memory. Linux carries ru_maxrss over an
// exec: a process started by a large one (bench/compare's Python) would
// report at least its parent's resident size. VmHWM is the peak of the
// memory the exec made, this program's alone.
long peakKibibytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int usage()
{
    std::cerr << "usage: load_once MODE FILE [CYCLES]\n"
                 "       load_once --count MODE FILE\n"
                 "       load_once --modes\n"
                 "       load_once --libxml2-version\n";
    return 1;
}

int listModes()
{
    for (const auto* list :
         {&bench::floorTargets(), &bench::parseTargets(), &bench::documentTargets(), &bench::peerTargets()})
        for (const bench::Target& target : *list)
            std::cout << target.mode << '\n';
    return 0;
}

const bench::Target* targetOf(const std::string& mode)
{
    const bench::Target* target = bench::findTarget(mode);
    if (target == nullptr)
        std::cerr << "load_once: this build has no mode " << mode << " (load_once --modes lists them)\n";
    return target;
}

int printCounts(const bench::Target& target, bench::Source& source)
{
    prepare(source, target.input);
    bench::Counts counts;
    if (!target.count(source, counts)) {
        std::cerr << "load_once: " << target.mode << " could not load " << source.path << '\n';
        return 1;
    }
    std::cout << "elements=" << counts.elements << " attributes=" << counts.attributes
              << " text-bytes=" << counts.textBytes;
    if (counts.blankTextBytes >= 0)
        std::cout << " blank-text-bytes=" << counts.blankTextBytes;
    std::cout << " keeps-blank-text=" << (target.keepsBlankText ? "yes" : "no") << '\n';
    return 0;
}

int timeCycles(const bench::Target& target, bench::Source& source, long cycles)
{
    // Given a buffer now, standard output allocates nothing between cycles,
    // so that each cycle finds the heap as the one before left it.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    prepare(source, target.input);
    std::vector<double> alone;
    alone.reserve(static_cast<std::size_t>(cycles));
    for (long cycle = 0; cycle < cycles; ++cycle) {
        const double start = cpuSeconds();
        const bool loaded = target.loadAndDestroy(source);
        const double freed = cpuSeconds();
        bench::continueAsAProgramWould();
        const double seconds = cpuSeconds() - start;
        if (!loaded) {
            std::cerr << "load_once: " << target.mode << " could not load " << source.path << '\n';
            return 1;
        }
        alone.push_back(freed - start);
        std::cout << (cycle ? " " : "") << seconds;
    }
    std::cout << '\n' << peakKibibytes() << '\n';
    for (std::size_t cycle = 0; cycle < alone.size(); ++cycle)
        std::cout << (cycle ? " " : "") << alone[cycle];
    std::cout << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--modes" && argc == 2)
        return listModes();
    if (first == "--libxml2-version" && argc == 2) {
        std::cout << LIBXML_DOTTED_VERSION << '\n';
        return 0;
    }
    const bool counting = first == "--count";
    if (counting ? argc != 4 : argc != 3 && argc != 4)
        return usage();
    const bench::Target* target = targetOf(argv[counting ? 2 : 1]);
    if (target == nullptr)
        return 1;
    bench::Source source;
    source.path = argv[counting ? 3 : 2];
    xmlInitParser();
    try {
        if (counting)
            return printCounts(*target, source);
        return timeCycles(*target, source, argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1);
    } catch (const std::exception& e) {
        std::cerr << "load_once: " << e.what() << '\n';
        return 1;
    }
}
