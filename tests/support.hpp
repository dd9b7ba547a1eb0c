// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_SUPPORT_HPP
#define XMLDOC_TESTS_SUPPORT_HPP

#include <xml/xml.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace test {

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
// libxml2's own tree of a document.
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

inline ParsedDoc parsedByLibxml2(const std::string& xml)
{
    return ParsedDoc(xmlParseMemory(xml.data(), static_cast<int>(xml.size())));
}

inline std::string listingOf(const XML::Document& document)
{
    std::ostringstream out;
    document.dump(out);
    return out.str();
}

// A stream holding `xml`, as a caller would have written it.
inline std::ostringstream streamOf(const std::string& xml)
{
    std::ostringstream in;
    in << xml;
    return in;
}

inline std::string listingOfText(const std::string& xml) { return listingOf(XML::Document(streamOf(xml))); }

// The message of the XML::Exception that loading `source` (a file name or a
// stream) throws, or "(loaded)" when it loads.
template <typename Source> std::string loadError(const Source& source)
{
    try {
        const XML::Document document(source);
    } catch (const XML::Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

inline std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What `run` writes to standard error (file descriptor 2), libxml2's
// diagnostics among it.
template <typename Run> std::string standardErrorOf(Run run)
{
    std::fflush(stderr);
    std::FILE* const capture = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string written;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        written += static_cast<char>(c);
    std::fclose(capture);
    return written;
}

// What libxml2 writes to standard error for a file and for the same text, or
// what loading them as Documents writes.
struct Diagnostics {
    std::string file;
    std::string text;
};

inline Diagnostics libxml2DiagnosticsOf(const std::string& path, const std::string& xml)
{
    return {standardErrorOf([&] { ParsedDoc(xmlParseFile(path.c_str())); }),
            standardErrorOf([&] { parsedByLibxml2(xml); })};
}

inline Diagnostics libraryDiagnosticsOf(const std::string& path, const std::string& xml)
{
    return {standardErrorOf([&] { loadError(path); }), standardErrorOf([&] { loadError(streamOf(xml)); })};
}

// A file under the test's working directory, removed when the test ends.
class TempFile {
public:
    TempFile(const std::string& path, const std::string& content) : path_(path)
    {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace test

#endif
