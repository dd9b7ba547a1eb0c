// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP
#define XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP

#include <libxml/parser.h>

#include <string_view>

namespace XML {

// The diagnostics that libxml2's own tree builder raises itself, raised the
// same way: the same handlers receive them, the same text reaches standard
// error by default, and the parser context and the last error are left as
// libxml2 leaves them.

// A text or CDATA node grown past limits::maxTextBytes; libxml2 before 2.13
// reports it as running out of memory. The parser is stopped.
void raiseHugeTextNode(xmlParserCtxt& context) noexcept;

// Whether the thread's last error, one of running out of memory, is libxml2's
// own report of that limit (before 2.13, from the callbacks that build an
// entity's nodes), which tells it only by its message.
bool lastErrorIsHugeTextNode() noexcept;

// An element deeper than limits::maxDepth, as libxml2's tree builder refuses
// it from 2.14 on (defined from then), stopping the parser.
void raiseExcessiveDepth(xmlParserCtxt& context) noexcept;

// Whether the parse stopped where libxml2 would look more than
// limits::maxTextBytes ahead in its input, which 2.12 reports as running out of memory,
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
[[noreturn]] void refuseDocument(std::string_view reason);

} // namespace XML

#endif
