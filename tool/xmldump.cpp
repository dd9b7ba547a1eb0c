// SPDX-License-Identifier: MIT
#include "descriptor_buffer.hpp"

#include <xml/xml.hpp>

#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

const int loadOrWriteFailure = 2;

// Output that did not reach its destination completely is a failure.
int reportWriteFailure(const char* program, const char* what)
{
    const int error = errno;
    std::cerr << program << ": cannot write the " << what;
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << '\n';
    return loadOrWriteFailure;
}

// A name such as http://host/x.xml, which libxml2 fetches itself: a scheme
// (a letter, then letters, digits, '+', '-' or '.') followed by "://".
bool isUrl(const std::string& name)
{
    const std::size_t separator = name.find("://");
    if (separator == std::string::npos || separator == 0 ||
        std::isalpha(static_cast<unsigned char>(name[0])) == 0)
        return false;
    for (std::size_t i = 1; i < separator; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

struct FileCloser {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): a std::unique_ptr owns the file.
    void operator()(std::FILE* file) const noexcept { static_cast<void>(std::fclose(file)); }
};

// Whether the failed load read no file: libxml2's last error is then its
// own failure to load one. Where a name names no file, libxml2 may read
// another, whose parse failed: up to 2.12 the name percent-decoded, or the
// file a catalog maps it to.
bool libxml2ReadNoFile()
{
    const xmlError* const error = xmlGetLastError();
    return error == nullptr || error->domain == XML_FROM_IO;
}

// The system's reason why the file cannot be opened and read, or empty when
// it can. "-" (standard input) and URLs are left to libxml2's diagnostics.
// Only regular files and directories are opened: opening a named pipe waits
// for a writer.
std::string unreadableReason(const std::string& name)
{
    if (name == "-" || isUrl(name))
        return "";
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        const int error = errno;
        return libxml2ReadNoFile() ? std::strerror(error) : "";
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return "";
    // Through C's stdio, which keeps errno as open and read set it: a
    // std::ifstream on libc++ takes a failed read for the end of the file.
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    char byte = 0;
    const bool readable =
        file != nullptr && (std::fread(&byte, 1, 1, file.get()) == 1 || std::ferror(file.get()) == 0);
    const int error = readable ? 0 : errno;
    return error != 0 ? std::strerror(error) : "";
}

void writeUsage(const char* program) { std::cout << "Usage: " << program << " <file>" << std::endl; }

void writeHelp(const char* program)
{
    writeUsage(program);
    std::cout << "Lists the elements and attributes of the XML document <file>, one per line,\n"
                 "two hyphens deeper per level. libxml2 reads <file> with its default settings:\n"
                 "- is standard input. Whether http:// and ftp:// names are fetched and\n"
                 "compressed files read decompressed depends on the libxml2 version and build:\n"
                 "see DESCRIPTION in xmldump(1).\n"
                 "\n"
                 "  --help     show this help and exit\n"
                 "  --version  show the version and exit\n"
                 "\n"
                 "A file named --help or --version is given as ./--help or ./--version.\n"
                 "Exit status: 0 when the whole listing was written, 1 when no file was given,\n"
                 "2 when the document could not be loaded or the output could not be written.\n"
              << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    const char* const program = argc > 0 && argv[0] != nullptr ? argv[0] : "xmldump";
    const char* const tool = "xmldump";
    errno = 0;
    if (argc < 2) {
        writeUsage(program);
        return std::cout ? 1 : reportWriteFailure(tool, "usage line");
    }
    const std::string_view firstArgument = argv[1];
    if (firstArgument == "--help") {
        writeHelp(program);
        return std::cout ? 0 : reportWriteFailure(tool, "help");
    }
    if (firstArgument == "--version") {
        std::cout << tool << " (xmldoc) " XMLDOC_VERSION_STRING << std::endl;
        return std::cout ? 0 : reportWriteFailure(tool, "version");
    }
    const char* const fileName = argv[1];
    try {
        const XML::Document document(fileName);
        // Every listing line is flushed: written straight to the descriptor,
        // each is one write(2) of the bytes the library put together.
        DescriptorBuffer standardOutput(STDOUT_FILENO);
        std::ostream listing(&standardOutput);
        errno = 0;
        document.dump(listing);
        if (!listing)
            return reportWriteFailure(tool, "listing");
    } catch (const XML::Exception& e) {
        const std::string reason = unreadableReason(fileName);
        std::cerr << tool << ": " << fileName << ": " << e.what();
        if (!reason.empty())
            std::cerr << " (" << reason << ')';
        std::cerr << '\n';
        return loadOrWriteFailure;
    } catch (const std::exception& e) {
        std::cerr << tool << ": " << e.what() << '\n';
        return loadOrWriteFailure;
    }
    return 0;
}
