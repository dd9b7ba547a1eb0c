// SPDX-License-Identifier: MIT
#include "xml/libxml2_allocator.hpp"
#include "xml/libxml2_diagnostics.hpp"
#include "xml/libxml2_settings.hpp"
#include "xml/messages.hpp"
#include "xml/node_arena.hpp"
#include "xml/text_length.hpp"
#include "xml/tree_builder.hpp"
#include "xml/xml.hpp"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <utility>

namespace XML {

namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

// Parses as xmlParseFile and xmlParseMemory do, but into a tree of our own:
// libxml2's document holds only the DTD and the entities, and is freed
// before the tree is handed out. The context is made under the default
// settings, which its entities' contexts take too (libxml2 2.9). The last error is
// cleared first: the builder takes an out-of-memory error for this parse's.
// The builder's finish decides the outcome, told whether libxml2's allocator
// refused a request from the making of the context on; a context that
// cannot be made is a failure of the same kinds.
template <typename MakeContext> ArenaNode<Element> parse(MakeContext makeContext)
{
    initialiseLibxml2();
    const DefaultSettings defaults;
    const RefusedLibxml2Allocations refused;
    const ParserContext context = makeContext();
    if (context == nullptr) {
        if (refused.any())
            throw std::bad_alloc();
        throw Exception(parsingFailed);
    }
    DefaultSettings::applyTo(*context);
    TreeBuilder builder(*context);
    xmlResetLastError();
    xmlParseDocument(context.get());
    const ParsedDoc doc(context->myDoc);
    context->myDoc = nullptr;
    return builder.finish(refused.any());
}

// The context xmlParseFile makes, with the directory it falls back to.
ParserContext fileParserContext(const std::string& fileName)
{
    ParserContext context(xmlCreateFileParserCtxt(fileName.c_str()));
    if (context != nullptr && context->directory == nullptr)
        context->directory = xmlParserGetDirectory(fileName.c_str());
    return context;
}

ArenaNode<Element> parseFile(const std::string& fileName)
{
    // No file name holds a NUL byte; libxml2 would open the name cut at it.
    if (fileName.find('\0') != std::string::npos)
        refuseDocument("a file name that holds a NUL byte names no file");
    return parse([&fileName] { return fileParserContext(fileName); });
}

#if LIBXML_VERSION < 21400

struct InputBufferFree {
    void operator()(xmlParserInputBufferPtr buffer) const noexcept { xmlFreeParserInputBuffer(buffer); }
};
using InputBuffer = std::unique_ptr<xmlParserInputBuffer, InputBufferFree>;

// The input xmlParseMemory reads, holding a copy of the text. Read in
// pieces through input callbacks instead, the text would not be copied
// whole, but libxml2's diagnostics would differ from xmlParseMemory's: it
// reports its limit on one text node at another place, with another context
// line, and then an error at the end of the document that it does not
// report for memory. It is made empty and then filled because libxml2 2.9's
// xmlParserInputBufferCreateMem leaks its buffer when growing it for the
// text fails; filled by a push, the buffer ends up the same and can be freed.
InputBuffer textInput(std::string_view text)
{
    InputBuffer buffer(xmlParserInputBufferCreateMem(text.data(), 0, XML_CHAR_ENCODING_NONE));
    if (buffer == nullptr ||
        xmlParserInputBufferPush(buffer.get(), static_cast<int>(text.size()), text.data()) < 0)
        throw std::bad_alloc();
    return buffer;
}

// The context xmlParseMemory makes (through xmlCreateMemoryParserCtxt), from
// documented steps. Given text to read, each of them fails only for want of
// memory.
ParserContext textParserContext(std::string_view text)
{
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        throw std::bad_alloc();
    InputBuffer buffer = textInput(text);
    const xmlParserInputPtr input = xmlNewIOInputStream(context.get(), buffer.get(), XML_CHAR_ENCODING_NONE);
    if (input == nullptr)
        throw std::bad_alloc();
    static_cast<void>(buffer.release()); // now the input's
    if (inputPush(context.get(), input) < 0)
        throw std::bad_alloc();
    return context;
}

#else

// The context xmlParseMemory makes, its input reading the text where it
// stands (XML_INPUT_BUF_STATIC, as xmlParseMemory has it: libxml2 2.15 reads
// no further than the text's size, and the text outlives the parse). Given
// text to read, each step fails only for want of memory.
ParserContext textParserContext(std::string_view text)
{
    ParserContext context(xmlNewParserCtxt());
    if (context == nullptr)
        throw std::bad_alloc();
    const xmlParserInputPtr input =
        xmlNewInputFromMemory(nullptr, text.data(), text.size(), XML_INPUT_BUF_STATIC);
    if (input == nullptr)
        throw std::bad_alloc();
    if (xmlCtxtPushInput(context.get(), input) < 0) {
        xmlFreeInputStream(input);
        throw std::bad_alloc();
    }
    return context;
}

#endif

ArenaNode<Element> parseText(std::string_view text)
{
#if LIBXML_VERSION < 21400
    // libxml2 2.9 refuses empty text, as its xmlParseMemory does (2.15
    // parses it, and reports the document empty).
    if (text.empty())
        throw Exception(parsingFailed);
#endif
    if (!libxml2CanTakeTextOf(text.size()))
        refuseDocument("stream text of more than 2,147,483,647 bytes is more than libxml2 can read");
    return parse([text] { return textParserContext(text); });
}

} // namespace

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

Document::Document(const std::string& fileName) : name(fileName) { root.reset(parseFile(name).release()); }

// libxml2 2.9 reads only text that ends in a NUL byte (its scans stop at
// one), which the stream's text does not, so it reads a copy: the stream's
// own buffer is lent to the copy. 2.15 reads the stream's buffer itself.
Document::Document(const std::ostringstream& stream) : name("stringstream")
{
    root.reset(parseText(stream.view()).release());
}

// The tree's nodes come from a NodeArena, and go back to it.
Document::~Document()
{
    if (root != nullptr)
        destroyArenaNode(root.release());
}

const Element& Document::getRoot() const noexcept { return *root; }
const std::string& Document::getName() const noexcept { return name; }

} // namespace XML
