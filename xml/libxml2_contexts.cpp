// SPDX-License-Identifier: MIT
#include "xml/libxml2_contexts.hpp"
#include "xml/libxml2_context.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlversion.h>

#include <unistd.h>

#include <memory>
#include <utility>

namespace XML {

namespace {

MadeContext outOfMemory() { return {nullptr, true}; }

// Pushes `input` on the context's inputs, which then own it; frees it when
// that fails, for want of memory.
bool pushInput(xmlParserCtxt& context, xmlParserInputPtr input) noexcept
{
#if LIBXML_VERSION >= 21400
    const int pushed = xmlCtxtPushInput(&context, input);
#else
    const int pushed = inputPush(&context, input);
#endif
    if (pushed >= 0)
        return true;
    xmlFreeInputStream(input);
    return false;
}

} // namespace

#if LIBXML_VERSION >= 21300

namespace {

// From libxml2 2.13 on, xmlCreateFileParserCtxt looks for a file called "-",
// while xmlParseFile reads standard input for it, through a duplicate of the
// descriptor named "-" (so that diagnostics say "-:1:") and read to its end.
// Null when 2.14's input for the descriptor cannot be made, which
// xmlParseFile reports as running out of memory whatever failed; every
// other step fails only for want of memory.
MadeContext standardInputParserContext()
{
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        return outOfMemory();
#if LIBXML_VERSION >= 21400
    const xmlParserInputPtr input = xmlNewInputFromFd("-", STDIN_FILENO, xmlParserInputFlags{});
    if (input == nullptr) {
        // As xmlParseFile has it, even when it was dup(2) that failed.
        xmlCtxtErrMemory(context.get());
        return {};
    }
    if (!pushInput(*context, input))
        return outOfMemory();
#else
    // 2.13 exports no way to the input xmlParseFile makes, which reads a
    // duplicate of the descriptor; this one reads standard input itself.
    // They differ only when standard input is closed: then xmlParseFile
    // reports dup() failing, and this input a read() failing.
    const xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFd(STDIN_FILENO, XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr)
        return outOfMemory();
    const xmlParserInputPtr input = xmlNewIOInputStream(context.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr)
        return outOfMemory();
    input->filename = reinterpret_cast<const char*>(xmlStrdup(reinterpret_cast<const xmlChar*>("-")));
    if (input->filename == nullptr) {
        xmlFreeInputStream(input);
        return outOfMemory();
    }
    if (!pushInput(*context, input))
        return outOfMemory();
#endif
    return {std::move(context)};
}

} // namespace

#endif

#if LIBXML_VERSION >= 21300

// As xmlCreateFileParserCtxt makes it, but kept when the input cannot be
// made: a refused allocation is reported to the context alone, which that
// function frees, and xmlNewParserCtxt reports none.
MadeContext fileParserContext(const std::string& fileName)
{
    if (fileName == "-")
        return standardInputParserContext();
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        return outOfMemory();
#if LIBXML_VERSION >= 21400 && LIBXML_VERSION < 21500
    xmlCtxtUseOptions(context.get(), XML_PARSE_UNZIP);
#else
    xmlCtxtUseOptions(context.get(), 0);
#endif
#if LIBXML_VERSION < 21500
    parserContext::numberLines(*context);
#endif
    // The loader xmlCreateFileParserCtxt calls; the kind of resource it
    // names differs only to a context's resource loader, and this one has none.
    const xmlParserInputPtr input = xmlLoadExternalEntity(fileName.c_str(), nullptr, context.get());
    if (input == nullptr) {
        if (parserContext::errorNumber(*context) == XML_ERR_NO_MEMORY)
            return outOfMemory();
        return {};
    }
    if (!pushInput(*context, input))
        return outOfMemory();
    parserContext::setDirectoryIfUnset(*context, fileName.c_str());
    return {std::move(context)};
}

#else

MadeContext fileParserContext(const std::string& fileName)
{
    ParserContext context(xmlCreateFileParserCtxt(fileName.c_str()));
    if (context != nullptr)
        parserContext::setDirectoryIfUnset(*context, fileName.c_str());
    return {std::move(context)};
}

#endif

#if LIBXML_VERSION < 21300

namespace {

struct InputBufferFree {
    void operator()(xmlParserInputBufferPtr buffer) const noexcept { xmlFreeParserInputBuffer(buffer); }
};
using InputBuffer = std::unique_ptr<xmlParserInputBuffer, InputBufferFree>;

#if LIBXML_VERSION < 21200

// The input xmlParseMemory reads, holding a copy of the text: libxml2 2.9
// reads only text that ends in a NUL byte (its scans stop at one), which the
// text need not. Read in pieces through input callbacks instead, the text
// would not be copied whole, but libxml2's diagnostics would differ from
// xmlParseMemory's: it reports its limit on one text node at another place,
// with another context line, and then an error at the end of the document
// that it does not report for memory. It is made empty and then filled
// because xmlParserInputBufferCreateMem leaks its buffer when growing it for
// the text fails; filled by a push, the buffer ends up the same and can be
// freed. Null when memory runs out.
InputBuffer textInput(std::string_view text)
{
    InputBuffer buffer(xmlParserInputBufferCreateMem(text.data(), 0, XML_CHAR_ENCODING_NONE));
    if (buffer != nullptr &&
        xmlParserInputBufferPush(buffer.get(), static_cast<int>(text.size()), text.data()) < 0)
        buffer.reset();
    return buffer;
}

#else

// From 2.12 xmlParseMemory reads its copy of the text in pieces, through a
// read callback, and bounds how far it looks ahead as it does for a file: a
// buffer holding the whole text would meet that bound at other places. This
// one reads the text where it stands.
InputBuffer textInput(std::string_view text)
{
    return InputBuffer(
        xmlParserInputBufferCreateStatic(text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE));
}

#endif

} // namespace

// As xmlCreateMemoryParserCtxt makes it, from documented steps, which refuses
// empty text.
MadeContext textParserContext(std::string_view text)
{
    if (text.empty())
        return {};
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        return outOfMemory();
    InputBuffer buffer = textInput(text);
    if (buffer == nullptr)
        return outOfMemory();
    const xmlParserInputPtr input = xmlNewIOInputStream(context.get(), buffer.get(), XML_CHAR_ENCODING_NONE);
    if (input == nullptr)
        return outOfMemory();
    static_cast<void>(buffer.release()); // now the input's
    if (!pushInput(*context, input))
        return outOfMemory();
    return {std::move(context)};
}

#elif LIBXML_VERSION < 21400

// libxml2 2.13's xmlParseMemory reads a copy of the text through a memory
// callback, in pieces; a static buffer reads the same pieces from the text
// where it stands. Empty text is parsed, and reported empty.
// xmlNewIOInputStream takes the buffer, and frees it when it fails.
MadeContext textParserContext(std::string_view text)
{
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        return outOfMemory();
    // An empty view may have no bytes at all, which libxml2 refuses.
    const char* const bytes = text.data() != nullptr ? text.data() : "";
    const xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateStatic(bytes, static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr)
        return outOfMemory();
    const xmlParserInputPtr input = xmlNewIOInputStream(context.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr)
        return outOfMemory();
    if (!pushInput(*context, input))
        return outOfMemory();
    return {std::move(context)};
}

#else

// Its input reads the text where it stands (XML_INPUT_BUF_STATIC, as
// libxml2 2.15's xmlParseMemory has it: that version reads no further than
// the text's size). Empty text is parsed, and reported empty.
MadeContext textParserContext(std::string_view text)
{
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        return outOfMemory();
    // xmlNewInputFromMemory answers null for no bytes at all, as for no memory.
    const char* const bytes = text.data() != nullptr ? text.data() : "";
    const xmlParserInputPtr input = xmlNewInputFromMemory(nullptr, bytes, text.size(), XML_INPUT_BUF_STATIC);
    if (input == nullptr)
        return outOfMemory();
    if (!pushInput(*context, input))
        return outOfMemory();
    return {std::move(context)};
}

#endif

} // namespace XML
