// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_IDS_HPP
#define XMLDOC_XML_LIBXML2_IDS_HPP

#include <libxml/parser.h>

#include <string>
#include <string_view>

namespace XML {

// An attribute as libxml2's tree builder would see it when it registers IDs:
// names as libxml2's tree names them (NUL-terminated), the prefixes libxml2
// passed, the value as written (references unexpanded) and as read, and
// whether libxml2 makes one text node of it (it holds no entity reference
// but to a predefined entity).
struct IdCandidate {
    const char* elementName;
    const xmlChar* elementPrefix;
    bool elementHasNamespace;
    const char* name;
    const xmlChar* prefix;
    bool isXmlId;
    std::string_view rawValue;
    std::string_view value;
    bool valueIsOneText;
};

// Registers the attribute in the document's ID table as libxml2's tree
// builder does: xml:id always (reporting a value that is not an NCName), an
// attribute the DTD declares ID otherwise. libxml2 reports an ID defined
// twice. A failed allocation is reported to `context`, as libxml2 reports its
// own. libxml2 2.9 registers the value as written; 2.15 registers the value
// as read, and only a value that is one text node. (Its reference table,
// which only validation reads, is left empty.)
void registerId(xmlParserCtxt& context, const IdCandidate& attribute);

// Which of a document's attributes are offered to registerId: xml:id, and
// any other only when the document's DTD declares an attribute ID.
class DocumentIds {
public:
    explicit DocumentIds(xmlParserCtxt& context) noexcept : context(context) {}

    // An attribute as a start tag's callback is handed it (its five
    // pointers), with its name as libxml2's tree names it and its value as
    // read. Whether libxml2 was asked to register it, and so may have run out
    // of memory.
    bool offer(const std::string& elementName, const xmlChar* elementPrefix, const xmlChar* elementUri,
               const xmlChar* const* attribute, const std::string& name, std::string_view value,
               bool valueIsOneText);

    // Whether offer could take the attribute at all: most documents have no
    // ID, and their attributes need not be looked at again.
    bool mayTake(const xmlChar* const* attribute) noexcept;

private:
    bool mayDeclareIds() noexcept;

    xmlParserCtxt& context;
    enum class Declared { unknown, no, yes };
    Declared declared = Declared::unknown;
};

} // namespace XML

#endif
