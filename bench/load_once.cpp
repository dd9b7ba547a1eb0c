// SPDX-License-Identifier: MIT
// Loads one file one way, CYCLES times (default once), destroying each tree
// before the next load, and prints the seconds of every load-and-destroy
// cycle (processor time) on one line, then the process's peak resident size in KiB. Run once
// per process so that each side sees a heap only its own loads have touched:
// the first cycle is what a fresh program pays, later ones what a
// long-running program that loads repeatedly pays.
#include <xml/xml.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool parseAndFree(xmlDocPtr doc)
{
    if (doc == nullptr)
        return false;
    xmlFreeDoc(doc);
    return true;
}

// The text a stream load reads is the caller's, held before the first cycle
// and for the whole run by both sides alike.
struct Source {
    const char* path;
    std::string text;
    std::ostringstream stream;
};

bool loadAndDestroy(const std::string& mode, const Source& source)
{
    if (mode == "floor-file")
        return parseAndFree(xmlParseFile(source.path));
    if (mode == "floor-memory")
        return parseAndFree(xmlParseMemory(source.text.data(), static_cast<int>(source.text.size())));
    if (mode == "document-file") {
        const XML::Document document(source.path);
        return true;
    }
    if (mode == "document-stream") {
        const XML::Document document(source.stream);
        return true;
    }
    std::cerr << "load_once: unknown mode " << mode << '\n';
    return false;
}

// User and system time of this process, which, unlike wall time, the other
// processes of a busy machine do not stretch.
double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long peakKibibytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: load_once floor-file|floor-memory|document-file|document-stream FILE [CYCLES]\n";
        return 1;
    }
    // Given a buffer now, standard output allocates nothing after the loads,
    // whose freed chunks glibc would otherwise consolidate in that request.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    const std::string mode = argv[1];
    const long cycles = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    Source source;
    source.path = argv[2];
    if (mode == "floor-memory")
        source.text = readFile(source.path);
    else if (mode == "document-stream")
        source.stream.str(readFile(source.path));
    xmlInitParser();
    try {
        for (long cycle = 0; cycle < cycles; ++cycle) {
            const double start = cpuSeconds();
            if (!loadAndDestroy(mode, source))
                return 1;
            std::cout << (cycle ? " " : "") << cpuSeconds() - start;
        }
    } catch (const std::exception& e) {
        std::cerr << "load_once: " << e.what() << '\n';
        return 1;
    }
    std::cout << '\n' << peakKibibytes() << '\n';
    return 0;
}
