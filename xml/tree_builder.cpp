// SPDX-License-Identifier: MIT
#include "xml/tree_builder.hpp"

#include "xml/libxml2_context.hpp"
#include "xml/libxml2_diagnostics.hpp"
#include "xml/libxml2_ids.hpp"
#include "xml/libxml2_node_list.hpp"
#include "xml/libxml2_tree.hpp"
#include "xml/limits.hpp"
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

// Whether libxml2's tree builder refuses the element whose start tag
// `context` reports, which is then raised: counting for an element of an
// entity's content the elements open where the entity is parsed.
bool refuseDepth(xmlParserCtxt& context) noexcept
{
    if constexpr (libxml2TreeBuilderBoundsDepth) {
        if (parserContext::elementsOpenAbove(context) >= limits::maxDepth) {
            raiseExcessiveDepth(context);
            return true;
        }
    }
    return false;
}

} // namespace

TreeBuilder::TreeBuilder(xmlParserCtxt& context)
    : context(context), entityContent(context), textLimit(context), ids(context), parserStop(context)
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
        parserStop.stop(context);
    }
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
    parserStop.stop(parser);
    if (&parser != &context)
        parserStop.stop(context);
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
    builder->parserStop.startTagBegins();
    // Attributes defaulted from the DTD come last; libxml2's tree leaves them out.
    builder->guarded(
        [&] { builder->openElement(localName, prefix, uri, attributeCount - defaultedCount, attributes); });
    builder->parserStop.startTagEnds();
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
    if (!builder->open.empty())
        builder->textLimit.addCdata(length);
}

void TreeBuilder::onReference(void* context, const xmlChar* name)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr)
        return watched<xmlSAX2Reference>(context, name);
    builder->entityContent.referenced();
    builder->textLimit.endRun();
}

// In the document's DTD they are libxml2's; elsewhere in the document they
// only end a run of text, as their nodes would.
void TreeBuilder::onComment(void* context, const xmlChar* text)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr || parserContext::inSubset(builder->context))
        return watched<xmlSAX2Comment>(context, text);
    builder->textLimit.endRun();
}

void TreeBuilder::onProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    TreeBuilder* const builder = ofDocument(context);
    if (builder == nullptr || parserContext::inSubset(builder->context))
        return watched<xmlSAX2ProcessingInstruction>(context, target, data);
    builder->textLimit.endRun();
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
    // libxml2's tree builder reads the line here too, past the start tag's
    // attributes, but keeps no more than 65,535 of it.
    const int line = parserContext::currentLine(context);
    NodeBuilder::setLine(*opened, line > 0 ? static_cast<unsigned int>(line) : 0);
    open.push_back({opened, TextGathering::notGathered});
    textLimit.endRun();
    for (std::ptrdiff_t i = 0; i < attributeCount && !parserStop.askedDuringStartTag(); ++i)
        addAttribute(*opened, prefix, uri, attributes + 5 * i);
}

void TreeBuilder::closeElement()
{
    if (open.empty())
        return;
    const OpenElement& closing = open.back();
    gathering.close(*closing.element, closing.gatheredFrom, open.size());
    open.pop_back();
    textLimit.endRun();
}

void TreeBuilder::addText(const xmlChar* characters, int length)
{
    if (open.empty() || !textLimit.takesText(length))
        return;
    OpenElement& top = open.back();
    gathering.add(*top.element, top.gatheredFrom, open.size(),
                  {reinterpret_cast<const char*>(characters), static_cast<std::size_t>(length)});
}

// The five pointers libxml2 passes for one attribute: local name, prefix,
// URI, value and the end of the value.
void TreeBuilder::addAttribute(Element& element, const xmlChar* elementPrefix, const xmlChar* elementUri,
                               const xmlChar* const* attribute)
{
    const xmlChar* const localName = attribute[0];
    const xmlChar* const uri = attribute[2];
    const xmlChar* const value = attribute[3];
    const int length = static_cast<int>(attribute[4] - value);
    const auto size = static_cast<std::size_t>(length);
    // A value arrives as written when it holds a reference (with "&#38;"
    // for a character reference to "&"), and expanded otherwise.
    const bool expandedAlready = std::memchr(value, '&', size) == nullptr;
    // Most attributes need nothing rewritten: name and value are made in
    // place from libxml2's bytes.
    if (expandedAlready && (attribute[1] == nullptr || uri != nullptr) && !ids.mayTake(attribute)) {
        NodeBuilder::addAttribute(arena, element, std::string_view(text(localName)),
                                  std::string_view(reinterpret_cast<const char*>(value), size));
        return;
    }
    std::string name = treeName(localName, attribute[1], uri);
    bool oneText = true;
    std::string expanded = expandedAlready ? std::string(reinterpret_cast<const char*>(value), size)
                                           : valueWithReferences(value, length, oneText);
    if (ids.offer(element.getName(), elementPrefix, elementUri, attribute, name, expanded, oneText))
        stopOnLibxml2OutOfMemory(context);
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
    const NodeList nodes(valueNodeList(doc, value, length));
    if (nodes == nullptr || lastErrorIsOutOfMemory()) {
        libxml2OutOfMemory = true;
        throw std::bad_alloc();
    }
    oneText = nodes->type == XML_TEXT_NODE && nodes->next == nullptr;
    return attributeValue(doc, nodes.get(), budget);
}

LoadFacts TreeBuilder::parseFacts() const noexcept
{
    LoadFacts facts;
    facts.failure = failure;
    facts.stoppedAtALimit = textNodeTooLarge || textLimit.reached() || stoppedAtLookupLimit(context);
    facts.libxml2OutOfMemory = libxml2OutOfMemory || parserContext::errorNumber(context) == XML_ERR_NO_MEMORY;
    facts.wellFormed = parserContext::isWellFormed(context);
    return facts;
}

} // namespace XML
