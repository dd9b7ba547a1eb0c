// SPDX-License-Identifier: MIT
#include <xml/xml.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

const int loadOrWriteFailure = 2;

// A listing that did not reach its destination completely is a failure.
int reportWriteFailure(const char* program)
{
    const int error = errno;
    std::cerr << program << ": cannot write the listing";
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << '\n';
    return loadOrWriteFailure;
}

} // namespace

int main(int argc, char** argv)
{
    // Every listing line is flushed; unsynchronised, std::cout buffers the line
    // itself instead of handing each piece to C stdio.
    std::ios::sync_with_stdio(false);
    const char* const program = argc > 0 && argv[0] != nullptr ? argv[0] : "xmldump";
    const char* const tool = "xmldump";
    if (argc < 2) {
        std::cout << "Usage: " << program << " <file>" << std::endl;
        return 1;
    }
    const char* const fileName = argv[1];
    try {
        const XML::Document document(fileName);
        errno = 0;
        document.dump();
        if (!std::cout)
            return reportWriteFailure(tool);
    } catch (const XML::Exception& e) {
        std::cerr << tool << ": " << fileName << ": " << e.what() << '\n';
        return loadOrWriteFailure;
    } catch (const std::exception& e) {
        std::cerr << tool << ": " << e.what() << '\n';
        return loadOrWriteFailure;
    }
    return 0;
}
