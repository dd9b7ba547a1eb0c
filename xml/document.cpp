// SPDX-License-Identifier: MIT
#include "xml/libxml2_allocator.hpp"
#include "xml/libxml2_context.hpp"
#include "xml/libxml2_contexts.hpp"
#include "xml/libxml2_diagnostics.hpp"
#include "xml/libxml2_settings.hpp"
#include "xml/libxml2_startup.hpp"
#include "xml/limits.hpp"
#include "xml/load_outcome.hpp"
#include "xml/node_arena.hpp"
#include "xml/text_length.hpp"
#include "xml/tree_builder.hpp"
#include "xml/xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace XML {

namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

// Parses as xmlParseFile and xmlParseMemory do, but into a tree of our own:
// libxml2's document holds only the DTD and the entities, and is freed
// before the tree is handed out. The context is made and parses under
// libxml2's default settings. The last error is cleared first: the builder
// takes an out-of-memory error for this parse's.
// loadOutcome decides, from what the context's maker and the builder report
// and whether libxml2's allocator refused a request from the making of the
// context on. A program's capture takes the diagnostics from the making of
// the context on.
template <typename MakeContext> ArenaNode<Element> parse(MakeContext makeContext)
{
    initialiseLibxml2();
    CapturingScope capturing;
    const DefaultSettings defaults;
    const RefusedLibxml2Allocations refused;
    MadeContext made = makeContext();
    LoadFacts facts;
    if (made.context == nullptr) {
        facts.allocationRefused = refused.any();
        facts.noContext = true;
        facts.contextOutOfMemory = made.outOfMemory;
        CapturingScope::throwIfIncomplete();
        return loadOutcome(facts, nullptr);
    }
    const ParserContext context = std::move(made.context);
    capturing.lend(*context);
    DefaultSettings::applyTo(*context);
    TreeBuilder builder(*context);
    xmlResetLastError();
    xmlParseDocument(context.get());
    const ParsedDoc doc(parserContext::takeDocument(*context));
    facts = builder.parseFacts();
    facts.allocationRefused = refused.any();
    CapturingScope::throwIfIncomplete();
    return loadOutcome(facts, builder.takeRoot());
}

ArenaNode<Element> parseFile(const std::string& fileName)
{
    // No file name holds a NUL byte; libxml2 would open the name cut at it.
    if (fileName.find('\0') != std::string::npos)
        refuseDocument("a file name that holds a NUL byte names no file");
    return parse([&fileName] { return fileParserContext(fileName); });
}

ArenaNode<Element> parseText(std::string_view text)
{
    if (!libxml2CanTakeTextOf(text.size()))
        refuseDocument("stream text of more than " + limits::withThousands(limits::maxStreamBytes) +
                       " bytes is more than libxml2 can read");
    return parse([text] { return textParserContext(text); });
}

// libc++ 14 has no view(). Its buffer's protected pointers cannot stand in:
// after a seekp back the text ends at a high-water mark that only the buffer
// itself knows, so there the text is copied. The constructor is a template
// so that a stream without view() fails the requirement, not the build.
class StreamText {
public:
    template <typename Stream> explicit StreamText(const Stream& stream)
    {
        if constexpr (requires { stream.view(); }) {
            text = stream.view();
        } else {
            copy = stream.str();
            text = copy;
        }
    }
    ~StreamText() = default;
    // The view may point into the copy.
    StreamText(const StreamText&) = delete;
    StreamText& operator=(const StreamText&) = delete;
    StreamText(StreamText&&) = delete;
    StreamText& operator=(StreamText&&) = delete;
    std::string_view view() const noexcept { return text; }

private:
    std::string copy;
    std::string_view text;
};

} // namespace

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

Document::Document(const std::string& fileName) : root(parseFile(fileName)), name(fileName) {}

// The stream's own buffer is lent to the parse (see textParserContext),
// where the standard library can lend it; the copy otherwise lives as long.
Document::Document(const std::ostringstream& stream)
    : Document(FromText{}, StreamText(stream).view(), "stringstream")
{
}

Document Document::fromText(std::string_view text, std::string name)
{
    return {FromText{}, text, std::move(name)};
}

Document::Document(FromText, std::string_view text, std::string name)
    : root(parseText(text)), name(std::move(name))
{
}

Document::~Document() = default;

const Element& Document::getRoot() const noexcept { return *root; }
const std::string& Document::getName() const noexcept { return name; }

} // namespace XML
