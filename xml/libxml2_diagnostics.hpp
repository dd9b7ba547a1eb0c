// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP
#define XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP

#include <libxml/parser.h>

namespace XML {

// The diagnostics that libxml2's own tree builder raises itself, raised the
// same way: the same handlers receive them, the same text reaches standard
// error by default, and the parser context and the last error are left as
// libxml2 leaves them.

// A text or CDATA node grown past 10,000,000 bytes; libxml2 reports it as
// running out of memory and stops the parser.
void raiseHugeTextNode(xmlParserCtxt& context) noexcept;

// Whether libxml2's own tree builder refuses the element whose start tag
// `context` reports, having raised its error and stopped the parser:
// libxml2 2.15's refuses one deeper than 256 elements, counting for an
// element of an entity's content the elements open where the entity is
// parsed; 2.9's parser refuses the document itself.
bool refuseDepth(xmlParserCtxt& context) noexcept;

// Whether the parse stopped where libxml2 would look more than 10,000,000
// bytes ahead in its input, which 2.12 reports as running out of memory,
// keeping the document it had; the others report it as an error.
bool stoppedAtLookupLimit(const xmlParserCtxt& context) noexcept;

// An xml:id attribute whose value (as written, references unexpanded) is not
// an NCName.
void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept;

// The library's own refusal of a document: `reason` is reported through
// libxml2's error reporting as one line, "xmldoc: " and the reason (so that
// it goes wherever the program sends libxml2's diagnostics: by default to
// standard error, as "error : xmldoc: REASON"), then
// Exception("Document parsing failed") is thrown.
[[noreturn]] void refuseDocument(const char* reason);

} // namespace XML

#endif
