// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_IDS_HPP
#define XMLDOC_XML_LIBXML2_IDS_HPP

#include <libxml/parser.h>

#include <string_view>

namespace XML {

// An attribute as libxml2's tree builder would see it when it registers IDs:
// names as libxml2's tree names them (NUL-terminated), the prefixes libxml2
// passed, and the value as written, references unexpanded.
struct IdCandidate {
    const char* elementName;
    const xmlChar* elementPrefix;
    bool elementHasNamespace;
    const char* name;
    const xmlChar* prefix;
    bool isXmlId;
    std::string_view rawValue;
};

// Registers the attribute in the document's ID or reference table as
// libxml2's tree builder does: xml:id always (reporting a value that is not
// an NCName), an attribute the DTD declares ID or IDREF otherwise. libxml2
// warns of an ID defined twice. A failed allocation is reported to
// `context`, as libxml2 reports its own.
void registerId(xmlParserCtxt& context, const IdCandidate& attribute);

} // namespace XML

#endif
