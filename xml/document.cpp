// SPDX-License-Identifier: MIT
#include "xml/libxml_setup.hpp"
#include "xml/messages.hpp"
#include "xml/xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <new>
#include <sstream>

namespace XML {

namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

// libxml2 2.9 may stop building its tree when an allocation fails and still
// return the document, with nodes or names missing. The out-of-memory error
// it raised is then the calling thread's last error, reset before each parse.
bool parserRanOutOfMemory() noexcept
{
    const xmlError* const error = xmlGetLastError();
    return error != nullptr && error->code == XML_ERR_NO_MEMORY;
}

// Every parse starts from an initialised libxml2 and a clear last error, so
// that parserRanOutOfMemory speaks of this parse only.
void prepareToParse()
{
    initialiseLibxml();
    xmlResetLastError();
}

// Copies the root element's subtree; the parsed document is freed on every path.
std::unique_ptr<Element> buildFrom(xmlDocPtr parsed)
{
    const ParsedDoc doc(parsed);
    if (doc == nullptr)
        throw Exception(parsingFailed);
    if (parserRanOutOfMemory())
        throw std::bad_alloc();
    if (doc->children == nullptr || doc->children->name == nullptr)
        throw Exception(noRootElement);
    const xmlNodePtr rootNode = xmlDocGetRootElement(doc.get());
    if (rootNode == nullptr)
        throw Exception(noRootElement);
    return std::make_unique<Element>(rootNode);
}

std::unique_ptr<Element> parseFile(const std::string& fileName)
{
    prepareToParse();
    return buildFrom(xmlParseFile(fileName.c_str()));
}

std::unique_ptr<Element> parseText(const std::string& text)
{
    // A length cut down to int would parse a prefix and report success.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw Exception(parsingFailed);
    prepareToParse();
    return buildFrom(xmlParseMemory(text.data(), static_cast<int>(text.size())));
}

} // namespace

// A function-local static is initialised exactly once even when the first
// calls race, and the others wait until xmlInitParser has returned.
void initialiseLibxml()
{
    static const bool initialised = (xmlInitParser(), true);
    static_cast<void>(initialised);
}

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

Document::Document(const std::string& fileName) : name(fileName) { root = parseFile(name); }

Document::Document(const std::ostringstream& stream) : name("stringstream")
{
    root = parseText(stream.str());
}

Document::~Document() = default;

const Element& Document::getRoot() const noexcept { return *root; }
const std::string& Document::getName() const noexcept { return name; }

} // namespace XML
