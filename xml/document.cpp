// SPDX-License-Identifier: MIT
#include "xml/consuming_copy.hpp"
#include "xml/libxml_setup.hpp"
#include "xml/messages.hpp"
#include "xml/text_length.hpp"
#include "xml/xml.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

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

// libxml2 2.9's parser, on a failed allocation it reports, sets errNo to
// XML_ERR_NO_MEMORY, disables SAX and stops; from then on every error and
// warning it meets returns before touching errNo, so that stays. (A stop for
// an unsupported encoding also leaves SAX disabled in a well-formed parse, so
// that is no sign of memory running out.)
bool ranOutOfMemory(const xmlParserCtxt& context) noexcept { return context.errNo == XML_ERR_NO_MEMORY; }

// libxml2 2.9 reports text that grows past its 10,000,000-byte limit for one
// text node as running out of memory ("xmlSAX2Characters: huge text node").
// The text is cut there, so the document is refused, not reported as a want
// of memory that a caller might retry after freeing some. No later error
// replaces it (see ranOutOfMemory).
bool hitTextNodeLimit(const xmlParserCtxt& context) noexcept
{
    const char* const message = context.lastError.message;
    return message != nullptr && std::strstr(message, "huge text node") != nullptr;
}

// Building an element, libxml2 2.9 reports some failed allocations only as
// the thread's last error, not to the parser (a name left null, an attribute
// value cut short, an entity's text missing), and a warning about a later
// element would replace that error. So it is looked at as soon as each
// element is built, and turned into the parser's own out-of-memory state.
void startElementNoticingOutOfMemory(void* context, const xmlChar* localName, const xmlChar* prefix,
                                     const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                                     int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
    const xmlError* const error = xmlGetLastError();
    if (error != nullptr && error->code == XML_ERR_NO_MEMORY) {
        auto* const parser = static_cast<xmlParserCtxtPtr>(context);
        xmlStopParser(parser);
        parser->errNo = XML_ERR_NO_MEMORY;
    }
}

// Parses as xmlParseFile and xmlParseMemory do, which keep libxml2's document
// only when the input was well-formed, and answers that document. The last
// error is cleared first, so that startElementNoticingOutOfMemory sees only
// this parse's errors.
ParsedDoc parse(const ParserContext& context)
{
    if (context == nullptr)
        throw Exception(parsingFailed);
    context->sax->startElementNs = startElementNoticingOutOfMemory;
    xmlResetLastError();
    xmlParseDocument(context.get());
    ParsedDoc doc(context->myDoc);
    context->myDoc = nullptr;
    if (ranOutOfMemory(*context)) {
        if (hitTextNodeLimit(*context))
            throw Exception(parsingFailed);
        throw std::bad_alloc();
    }
    if (context->wellFormed == 0 || doc == nullptr)
        throw Exception(parsingFailed);
    return doc;
}

// The entities whose nodes have been looked at, so that each is looked at
// once per document however many values refer to it.
using FollowedEntities = std::unordered_set<const xmlEntity*>;

// libxml2 builds an entity's nodes when it parses the first reference to it,
// and a value reads its entities through those nodes. An internal entity with
// text but no nodes behind a reference is one whose nodes could not be built:
// the value would read as if the entity were empty. Entities are followed
// into the entities they refer to.
bool hasIncompleteReference(const xmlDoc* doc, const xmlNode* nodes, FollowedEntities& followed)
{
    // Where to go on once an entity's nodes are done; empty for most values.
    std::vector<const xmlNode*> resume;
    const xmlNode* node = nodes;
    while (node != nullptr || !resume.empty()) {
        if (node == nullptr) {
            node = resume.back();
            resume.pop_back();
            continue;
        }
        const xmlNode* const next = node->next;
        if (node->type == XML_ENTITY_REF_NODE) {
            if (node->name == nullptr)
                return true;
            const xmlEntity* const entity = xmlGetDocEntity(doc, node->name);
            if (entity != nullptr && followed.insert(entity).second) {
                const bool hasText = entity->content != nullptr && entity->content[0] != '\0';
                if (entity->etype == XML_INTERNAL_GENERAL_ENTITY && hasText && entity->children == nullptr)
                    return true;
                if (entity->children != nullptr) {
                    resume.push_back(next);
                    node = entity->children;
                    continue;
                }
            }
        }
        node = next;
    }
    return false;
}

// What no sound tree holds but libxml2 2.9 leaves, without any other sign,
// when some allocations fail: a name copy that failed is left null, and an
// attribute value whose node list could not be built is left without some or
// all of its nodes (libxml2 gives every attribute a child, an empty text for
// an empty value).
bool isIncompleteAttribute(const xmlAttr& attribute, FollowedEntities& followed)
{
    if (attribute.name == nullptr || attribute.children == nullptr)
        return true;
    return hasIncompleteReference(attribute.doc, attribute.children, followed);
}

bool isIncompleteElement(const xmlNode& element, FollowedEntities& followed)
{
    if (element.name == nullptr)
        return true;
    for (const xmlAttr* attribute = element.properties; attribute != nullptr; attribute = attribute->next)
        if (isIncompleteAttribute(*attribute, followed))
            return true;
    return false;
}

// Walks the elements of the subtree in document order through libxml2's own
// links, without a stack.
bool hasIncompleteElement(const xmlNode& root)
{
    FollowedEntities followed;
    const xmlNode* node = &root;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            if (isIncompleteElement(*node, followed))
                return true;
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != &root && node->next == nullptr)
            node = node->parent;
        node = node == &root ? nullptr : node->next;
    }
    return false;
}

// An entity whose name or text could not be copied: references to it would
// read as empty, or the entity as undeclared.
bool isIncompleteEntity(const xmlEntity& entity) noexcept
{
    if (entity.name == nullptr)
        return true;
    switch (entity.etype) {
    case XML_INTERNAL_GENERAL_ENTITY:
    case XML_INTERNAL_PARAMETER_ENTITY:
        return entity.content == nullptr;
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
    case XML_EXTERNAL_PARAMETER_ENTITY:
        return entity.SystemID == nullptr;
    default:
        return false;
    }
}

bool hasIncompleteEntity(const xmlDtd* dtd) noexcept
{
    if (dtd == nullptr)
        return false;
    for (const xmlNode* declaration = dtd->children; declaration != nullptr; declaration = declaration->next)
        if (declaration->type == XML_ENTITY_DECL &&
            isIncompleteEntity(*reinterpret_cast<const xmlEntity*>(declaration)))
            return true;
    return false;
}

// Copies the root element's subtree, consuming it; the parsed document is
// freed on every path.
std::unique_ptr<Element> buildFrom(ParsedDoc doc)
{
    // libxml2 2.9 names every node it makes, so a first child without a name
    // is one whose name could not be copied: the root is checked for that below.
    if (doc->children == nullptr)
        throw Exception(noRootElement);
    const xmlNodePtr rootNode = xmlDocGetRootElement(doc.get());
    if (rootNode == nullptr)
        throw Exception(noRootElement);
    if (hasIncompleteElement(*rootNode) || hasIncompleteEntity(doc->intSubset) ||
        hasIncompleteEntity(doc->extSubset))
        throw std::bad_alloc();
    return ConsumingCopy::take(rootNode);
}

// The context xmlParseFile makes, with the directory it falls back to.
ParserContext fileParserContext(const std::string& fileName)
{
    ParserContext context(xmlCreateFileParserCtxt(fileName.c_str()));
    if (context != nullptr && context->directory == nullptr)
        context->directory = xmlParserGetDirectory(fileName.c_str());
    return context;
}

std::unique_ptr<Element> parseFile(const std::string& fileName)
{
    // No file name holds a NUL byte; libxml2 would open the name cut at it.
    if (fileName.find('\0') != std::string::npos)
        throw Exception(parsingFailed);
    initialiseLibxml();
    // The context, with its input buffer, is freed before the copy is made.
    ParsedDoc doc = parse(fileParserContext(fileName));
    return buildFrom(std::move(doc));
}

struct InputBufferFree {
    void operator()(xmlParserInputBufferPtr buffer) const noexcept { xmlFreeParserInputBuffer(buffer); }
};
using InputBuffer = std::unique_ptr<xmlParserInputBuffer, InputBufferFree>;

// The input xmlParseMemory reads, holding a copy of the text. It is made
// empty and then filled because xmlParserInputBufferCreateMem leaks its
// buffer when growing it for the text fails; filled by a push, the buffer
// ends up the same and can be freed.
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

std::unique_ptr<Element> parseText(std::string_view text)
{
    // libxml2 refuses empty text, as xmlParseMemory does.
    if (text.empty() || !libxml2CanTakeTextOf(text.size()))
        throw Exception(parsingFailed);
    initialiseLibxml();
    ParsedDoc doc = parse(textParserContext(text));
    return buildFrom(std::move(doc));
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

// libxml2 copies the text, so the stream's own buffer is lent to it.
Document::Document(const std::ostringstream& stream) : name("stringstream")
{
    root = parseText(stream.view());
}

Document::~Document() = default;

const Element& Document::getRoot() const noexcept { return *root; }
const std::string& Document::getName() const noexcept { return name; }

} // namespace XML
