// SPDX-License-Identifier: MIT
#include "xml/tree_builder.hpp"

#include "xml/libxml2_context.hpp"
#include "xml/libxml2_diagnostics.hpp"
#include "xml/libxml2_ids.hpp"
#include "xml/libxml2_tree.hpp"
#include "xml/messages.hpp"
#include "xml/node_builder.hpp"
#include "xml/node_text.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace XML {

namespace {

struct NodeListFree {
    void operator()(xmlNodePtr nodes) const noexcept { xmlFreeNodeList(nodes); }
};
using NodeList = std::unique_ptr<xmlNode, NodeListFree>;

// libxml2's tree names an element or attribute whose prefix is not declared
// (it arrives without a URI) "prefix:local".
std::string treeName(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
{
    if (prefix == nullptr || uri != nullptr)
        return text(localName);
    std::string name = text(prefix);
    name += ':';
    name += text(localName);
    return name;
}

// The thread's last error was cleared before the parse, and every failed
// allocation that libxml2 reports becomes it. A failure to grow the input
// buffer is left to the parser, which treats it as the end of the input; a
// buffer holding a whole stream's text cannot grow past 2^30 bytes and
// reports that as running out of memory, for a buffer it does not need.
bool lastErrorIsOutOfMemory() noexcept
{
    const xmlError* const error = xmlGetLastError();
    return error != nullptr && error->code == XML_ERR_NO_MEMORY && error->domain != XML_FROM_IO;
}

bool lastErrorIsHugeTextNode() noexcept
{
    const xmlError* const error = xmlGetLastError();
    return error != nullptr && error->message != nullptr &&
           std::strstr(error->message, "huge text node") != nullptr;
}

} // namespace

TreeBuilder::TreeBuilder(xmlParserCtxt& context) : context(context), entityContent(context)
{
    xmlSAXHandler& sax = parserContext::saxHandler(context);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    // Whitespace is text, whatever a program's xmlKeepBlanksDefault says.
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCdata;
    sax.reference = onReference;
    sax.comment = onComment;
    sax.processingInstruction = onProcessingInstruction;
    // libxml2's own, watched: some of their failed allocations are reported
    // only as the thread's last error, and would leave an entity or a
    // default missing without another sign.
    sax.startDocument = watched<xmlSAX2StartDocument>;
    sax.internalSubset = watched<xmlSAX2InternalSubset>;
    sax.externalSubset = watched<xmlSAX2ExternalSubset>;
    sax.entityDecl = watched<xmlSAX2EntityDecl>;
    sax.attributeDecl = watched<xmlSAX2AttributeDecl>;
    sax.elementDecl = watched<xmlSAX2ElementDecl>;
    sax.notationDecl = watched<xmlSAX2NotationDecl>;
    sax.unparsedEntityDecl = watched<xmlSAX2UnparsedEntityDecl>;
    // libxml2 hands _private on to the contexts it makes for entities.
    parserContext::setPrivateData(context, this);
}

// Null for the events of an entity's content.
TreeBuilder* TreeBuilder::ofDocument(void* context) noexcept
{
    auto* const parser = static_cast<xmlParserCtxtPtr>(context);
    auto* const builder = static_cast<TreeBuilder*>(parserContext::privateData(*parser));
    return builder != nullptr && !builder->entityContent.holds(*parser) ? builder : nullptr;
}

template <typename Step> void TreeBuilder::guarded(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
        failure = std::current_exception();
        stop(context);
    }
}

// libxml2 2.9's xmlStopParser frees the input, and a start tag's callback is
// handed attribute values that point into it: the document's parser is
// stopped only once the callback is done with them.
void TreeBuilder::stop(xmlParserCtxt& parser) noexcept
{
    if (&parser == &context && inStartTag)
        stopAfterStartTag = true;
    else
        xmlStopParser(&parser);
}

// libxml2 2.9 carries on after many failed allocations, reporting them only
// to the parser's errNo or only as the thread's last error, and leaves a node
// or an entity incomplete.
void TreeBuilder::stopOnLibxml2OutOfMemory(xmlParserCtxt& parser) noexcept
{
    if (parserContext::errorNumber(parser) != XML_ERR_NO_MEMORY && !lastErrorIsOutOfMemory())
        return;
    // libxml2 reports its limit on one text node as running out of memory.
    if (lastErrorIsHugeTextNode())
        textNodeTooLarge = true;
    else
        libxml2OutOfMemory = true;
    stop(parser);
    if (&parser != &context)
        stop(context);
}

template <auto libxml2Callback, typename... Arguments>
void TreeBuilder::watched(void* context, Arguments... arguments)
{
    libxml2Callback(context, arguments...);
    auto* const parser = static_cast<xmlParserCtxtPtr>(context);
    if (auto* const builder = static_cast<TreeBuilder*>(parserContext::privateData(*parser)))
        builder->stopOnLibxml2OutOfMemory(*parser);
}

void TreeBuilder::onStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                                 const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                                 int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr) {
        // libxml2 counts the document's open elements, which are not its
        // nodes here, towards the depth of an entity's.
        if (refuseDepth(*static_cast<xmlParserCtxtPtr>(context)))
            return;
        return watched<xmlSAX2StartElementNs>(context, localName, prefix, uri, namespaceCount, namespaces,
                                              attributeCount, defaultedCount, attributes);
    }
    builder->inStartTag = true;
    // Attributes defaulted from the DTD come last; libxml2's tree leaves them out.
    builder->guarded(
        [&] { builder->openElement(localName, prefix, uri, attributeCount - defaultedCount, attributes); });
    builder->inStartTag = false;
    if (builder->stopAfterStartTag)
        xmlStopParser(&builder->context);
}

void TreeBuilder::onEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr)
        return watched<xmlSAX2EndElementNs>(context, localName, prefix, uri);
    builder->guarded([&] { builder->closeElement(); });
}

void TreeBuilder::onCharacters(void* context, const xmlChar* text, int length)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr)
        return watched<xmlSAX2Characters>(context, text, length);
    builder->guarded([&] { builder->addText(text, length); });
}

void TreeBuilder::onCdata(void* context, const xmlChar* text, int length)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr)
        return watched<xmlSAX2CDataBlock>(context, text, length);
    builder->addCdata(length);
}

void TreeBuilder::onReference(void* context, const xmlChar* name)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr)
        return watched<xmlSAX2Reference>(context, name);
    builder->entityContent.referenced();
    builder->run = Run::none;
}

// In the document's DTD they are libxml2's; elsewhere in the document they
// only end a run of text, as their nodes would.
void TreeBuilder::onComment(void* context, const xmlChar* text)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr || parserContext::inSubset(builder->context))
        return watched<xmlSAX2Comment>(context, text);
    builder->run = Run::none;
}

void TreeBuilder::onProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr || parserContext::inSubset(builder->context))
        return watched<xmlSAX2ProcessingInstruction>(context, target, data);
    builder->run = Run::none;
}

// The element is owned by its parent (or the builder) before anything else
// is allocated for it, so a failure frees everything built so far.
void TreeBuilder::openElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int attributeCount, const xmlChar** attributes)
{
    if (refuseDepth(context))
        return;
    Element* opened = nullptr;
    const auto make = [&](auto&& name) {
        if (open.empty()) {
            root = NodeBuilder::element(arena, std::forward<decltype(name)>(name));
            opened = root.get();
        } else {
            opened = &NodeBuilder::addChild(arena, *open.back().element, std::forward<decltype(name)>(name));
        }
    };
    if (prefix == nullptr || uri != nullptr)
        make(std::string_view(text(localName)));
    else
        make(treeName(localName, prefix, uri));
    open.push_back({opened, notGathered});
    run = Run::none;
    for (std::ptrdiff_t i = 0; i < attributeCount && !stopAfterStartTag; ++i)
        addAttribute(*opened, prefix, uri, attributes + 5 * i);
}

// A text that came in pieces is copied once, at its exact size: grown in
// place it would have up to twice the room it needs, and a buffer that large
// comes from mmap, faulted in afresh for every document a program loads.
void TreeBuilder::closeElement()
{
    while (!outgrown.empty() && outgrown.back().depth == open.size())
        outgrown.pop_back();
    if (open.empty())
        return;
    const OpenElement& closing = open.back();
    if (closing.gatheredFrom != notGathered) {
        NodeBuilder::pcdata(*closing.element) =
            std::string(gathered.data() + closing.gatheredFrom, gathered.size() - closing.gatheredFrom);
        gathered.resize(closing.gatheredFrom);
    }
    open.pop_back();
    run = Run::none;
}

// Like libxml2's tree builder, which refuses to grow one text node past its
// limit but takes a first piece of any length.
bool TreeBuilder::continueRun(Run kind, int length) noexcept
{
    const auto added = static_cast<std::size_t>(length);
    if (run != kind) {
        run = kind;
        runLength = added;
        return true;
    }
    if (runLength + added > XML_MAX_TEXT_LENGTH) {
        raiseHugeTextNode(context);
        textNodeTooLarge = true;
        return false;
    }
    runLength += added;
    return true;
}

void TreeBuilder::addText(const xmlChar* text, int length)
{
    if (open.empty() || !continueRun(Run::text, length))
        return;
    OpenElement& top = open.back();
    const std::string& pcdata = top.element->getPcdata();
    const char* const piece = reinterpret_cast<const char*>(text);
    const auto size = static_cast<std::size_t>(length);
    if (top.gatheredFrom == notGathered) {
        // Most elements have one piece of text: built at its exact size.
        if (pcdata.empty()) {
            NodeBuilder::pcdata(*top.element) = std::string(piece, size);
            return;
        }
        top.gatheredFrom = gathered.size();
        gather(pcdata.data(), pcdata.size());
    }
    gather(piece, size);
}

// The pieces of every open element's text wait in one buffer, innermost
// last: an element's text is gathered from the moment it has two pieces
// until it ends, and the elements inside it have ended by its next piece.
void TreeBuilder::gather(const char* piece, std::size_t size)
{
    if (gathered.size() + size > gathered.capacity() && gathered.capacity() >= largeText)
        growKeepingOutgrown(gathered, size);
    gathered.append(piece, size);
}

// glibc's malloc, freeing a chunk of 64 KiB or more, consolidates every small
// chunk freed before it and gives the top of the heap back to the system.
// While a long-running program's previous document waits in freed chunks to
// be reused, a large text outgrowing its buffer would do that, and the new
// tree would fault all its memory in again. So the outgrown buffer is kept
// until its element ends, when the new tree has taken the freed chunks.
void TreeBuilder::growKeepingOutgrown(std::string& buffer, std::size_t more)
{
    std::string grown;
    grown.reserve(std::max(2 * buffer.capacity(), buffer.size() + more));
    grown = buffer;
    outgrown.push_back({open.size(), std::move(buffer)});
    buffer = std::move(grown);
}

void TreeBuilder::addCdata(int length) noexcept
{
    if (open.empty())
        return;
    if (!libxml2MergesCdataSections)
        run = Run::none;
    continueRun(Run::cdata, length);
}

// The five pointers libxml2 passes for one attribute: local name, prefix,
// URI, value and the end of the value.
void TreeBuilder::addAttribute(Element& element, const xmlChar* elementPrefix, const xmlChar* elementUri,
                               const xmlChar* const* attribute)
{
    const xmlChar* const localName = attribute[0];
    const xmlChar* const uri = attribute[2];
    // As libxml2's tree builder sees it: an undeclared prefix is part of the name.
    const xmlChar* const prefix = uri != nullptr ? attribute[1] : nullptr;
    const xmlChar* const value = attribute[3];
    const int length = static_cast<int>(attribute[4] - value);
    const auto size = static_cast<std::size_t>(length);
    // A value arrives as written when it holds a reference (with "&#38;"
    // for a character reference to "&"), and expanded otherwise.
    const bool expandedAlready = std::memchr(value, '&', size) == nullptr;
    const bool mayBeXmlId = prefix != nullptr && std::strcmp(reinterpret_cast<const char*>(prefix), "xml") == 0;
    if (expandedAlready && !mayBeXmlId && (attribute[1] == nullptr || uri != nullptr) && !mayDeclareIds()) {
        NodeBuilder::addAttribute(arena, element, std::string_view(text(localName)),
                                  std::string_view(reinterpret_cast<const char*>(value), size));
        return;
    }
    std::string name = treeName(localName, attribute[1], uri);
    bool oneText = true;
    std::string expanded = expandedAlready ? std::string(reinterpret_cast<const char*>(value), size)
                                           : valueWithReferences(value, length, oneText);
    const bool isXmlId = mayBeXmlId && name == "id";
    if (isXmlId || mayDeclareIds()) {
        registerId(context, {.elementName = element.getName().c_str(),
                             .elementPrefix = elementPrefix,
                             .elementHasNamespace = elementUri != nullptr,
                             .name = name.c_str(),
                             .prefix = prefix,
                             .isXmlId = isXmlId,
                             .rawValue = {reinterpret_cast<const char*>(value), size},
                             .value = expanded,
                             .valueIsOneText = oneText});
        stopOnLibxml2OutOfMemory(context);
    }
    NodeBuilder::addAttribute(arena, element, std::move(name), std::move(expanded));
}

// Read as libxml2's tree reads it: the node list libxml2 makes of the value,
// with the entities it refers to, read by attributeValue. Making the list
// also makes the nodes of entities met here for the first time, as it does
// for libxml2's own tree. `oneText` tells whether the list is one text node:
// no references but to characters and predefined entities.
std::string TreeBuilder::valueWithReferences(const xmlChar* value, int length, bool& oneText)
{
    xmlDoc* const doc = parserContext::document(context);
    const NodeList nodes(xmlStringLenGetNodeList(doc, value, length));
    if (nodes == nullptr || lastErrorIsOutOfMemory()) {
        libxml2OutOfMemory = true;
        throw std::bad_alloc();
    }
    oneText = nodes->type == XML_TEXT_NODE && nodes->next == nullptr;
    return attributeValue(doc, nodes.get(), budget);
}

namespace {

bool declaresAnId(const xmlDtd* dtd) noexcept
{
    if (dtd == nullptr)
        return false;
    for (const xmlNode* node = dtd->children; node != nullptr; node = node->next) {
        if (node->type == XML_ATTRIBUTE_DECL &&
            reinterpret_cast<const xmlAttribute*>(node)->atype == XML_ATTRIBUTE_ID)
            return true;
    }
    return false;
}

} // namespace

// Only an attribute that the DTD declares ID is registered by xmlIsID, which
// looks each one up; most documents declare none, and would pay for the
// lookups on every attribute. (References are not registered: only
// validation reads them.) The DTD is whole once the root element starts, so
// the answer is worked out once.
bool TreeBuilder::mayDeclareIds() noexcept
{
    if (idsDeclared == Declared::unknown) {
        const xmlDoc* const doc = parserContext::document(context);
        idsDeclared = doc != nullptr && (declaresAnId(doc->intSubset) || declaresAnId(doc->extSubset))
                          ? Declared::yes
                          : Declared::no;
    }
    return idsDeclared == Declared::yes;
}

// The first of these that holds decides the load:
// 1. libxml2's allocator refused a request: std::bad_alloc, whatever else
//    happened (the failure may have cut or dropped anything, and libxml2's
//    report of it, if any, may have been replaced by a later error);
// 2. a callback failed: the exception it kept;
// 3. a text node grew past libxml2's bound: "Document parsing failed";
// 4. libxml2 reported running out of memory: std::bad_alloc;
// 5. the document is not well-formed: "Document parsing failed";
// 6. it has no root element: "Document doesn't contain mandatory root Element";
// and otherwise the root element.
ArenaNode<Element> TreeBuilder::finish(bool allocationRefused)
{
    if (allocationRefused)
        throw std::bad_alloc();
    if (failure)
        std::rethrow_exception(failure);
    if (textNodeTooLarge)
        throw Exception(parsingFailed);
    if (libxml2OutOfMemory || parserContext::errorNumber(context) == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    if (!parserContext::isWellFormed(context))
        throw Exception(parsingFailed);
    if (root == nullptr)
        throw Exception(noRootElement);
    return std::move(root);
}

} // namespace XML
