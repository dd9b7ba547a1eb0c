// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_TREE_BUILDER_HPP
#define XMLDOC_XML_TREE_BUILDER_HPP

#include "xml/attribute_value.hpp"
#include "xml/libxml2_entities.hpp"
#include "xml/libxml2_ids.hpp"
#include "xml/libxml2_stop.hpp"
#include "xml/libxml2_text_limit.hpp"
#include "xml/load_outcome.hpp"
#include "xml/node_arena.hpp"
#include "xml/text_gathering.hpp"
#include "xml/xml.hpp"

#include <libxml/parser.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace XML {

// Builds a document's Elements and Attributes from libxml2's parse events as
// they arrive, in place of the tree libxml2's own SAX2 handler would build.
// Everything else stays libxml2's: the document node, the DTD, entities and
// their nodes, IDs, and every decision about the input.
//
// The content of an entity is parsed at its first reference, and its events
// build the entity's nodes through libxml2's own callbacks: they never enter
// the tree.
//
// No C++ exception leaves a callback: one that fails stops the parser and
// keeps the exception, which the load's outcome rethrows.
class TreeBuilder {
public:
    // Installs the handler on `context`, whose userData stays the context.
    explicit TreeBuilder(xmlParserCtxt& context);
    ~TreeBuilder() = default;
    // The context points at it.
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;
    TreeBuilder(TreeBuilder&&) = delete;
    TreeBuilder& operator=(TreeBuilder&&) = delete;

    // Once xmlParseDocument has returned: what the parse came to, for
    // loadOutcome (all but what libxml2's allocator refused), and the root
    // element it built, if any.
    LoadFacts parseFacts() const noexcept;
    ArenaNode<Element> takeRoot() noexcept { return std::move(root); }

private:
    static TreeBuilder* ofDocument(void* context) noexcept;
    template <typename Step> void guarded(Step&& step) noexcept;
    void stopOnLibxml2OutOfMemory(xmlParserCtxt& parser) noexcept;

    void openElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int attributeCount,
                     const xmlChar** attributes);
    void closeElement();
    void addText(const xmlChar* characters, int length);
    void addAttribute(Element& element, const xmlChar* elementPrefix, const xmlChar* elementUri,
                      const xmlChar* const* attribute);
    std::string valueWithReferences(const xmlChar* value, int length, bool& oneText);

    static void onStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int defaultedCount, const xmlChar** attributes);
    static void onEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri);
    static void onCharacters(void* context, const xmlChar* text, int length);
    static void onCdata(void* context, const xmlChar* text, int length);
    static void onReference(void* context, const xmlChar* name);
    static void onComment(void* context, const xmlChar* text);
    static void onProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data);
    template <auto libxml2Callback, typename... Arguments>
    static void watched(void* context, Arguments... arguments);

    xmlParserCtxt& context;
    EntityContent entityContent;
    NodeArena arena;
    ArenaNode<Element> root;
    // The elements not yet ended, innermost last, with where the text of each
    // starts among the gathered pieces once it has come in more than one.
    struct OpenElement {
        Element* element;
        std::size_t gatheredFrom;
    };
    std::vector<OpenElement> open;
    TextGathering gathering;
    TextNodeLimit textLimit;
    DocumentIds ids;
    ParserStop parserStop;
    ExpansionBudget budget;
    bool libxml2OutOfMemory = false;
    // libxml2's own callbacks, building an entity's nodes, refused a text node.
    bool textNodeTooLarge = false;
    std::exception_ptr failure;
};

} // namespace XML

#endif
