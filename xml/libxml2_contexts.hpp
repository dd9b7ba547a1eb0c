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

// A context as its maker reports it: null when it could not be made, and
// then whether that was for want of memory as the maker saw it (libxml2's
// own refusals are counted apart).
struct MadeContext {
    ParserContext context;
    bool outOfMemory = false;
};

// The parser context libxml2's xmlParseFile makes for `fileName`, with the
// directory it falls back to; none when libxml2 cannot make one.
MadeContext fileParserContext(const std::string& fileName);

// The parser context libxml2's xmlParseMemory makes for `text`, which must
// outlive it; none for text that version refuses (2.9: empty text). Each
// step fails only for want of memory.
MadeContext textParserContext(std::string_view text);

} // namespace XML

#endif
