// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_SUPPORT_HPP
#define XMLDOC_TESTS_SUPPORT_HPP

#include <xml/xml.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace test {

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
