// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_CONTEXTS_HPP
#define XMLDOC_XML_LIBXML2_CONTEXTS_HPP

#include <libxml/parser.h>

#include <memory>
#include <string>
#include <string_view>

namespace XML {

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

// The parser context libxml2's xmlParseFile makes for `fileName`, with the
// directory it falls back to; null when libxml2 cannot make one. From 2.13
// on, a failure for want of memory throws std::bad_alloc instead.
ParserContext fileParserContext(const std::string& fileName);

// The parser context libxml2's xmlParseMemory makes for `text`, which must
// outlive it; null for text that version refuses (2.9: empty text). Each
// step fails only for want of memory, and throws std::bad_alloc.
ParserContext textParserContext(std::string_view text);

} // namespace XML

#endif
