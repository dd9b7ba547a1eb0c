// SPDX-License-Identifier: MIT
#include "xml/libxml2_entities.hpp"
#include "xml/libxml2_context.hpp"

namespace XML {

#if LIBXML_VERSION < 21300

EntityContent::EntityContent(xmlParserCtxt& document) noexcept : document(document) {}

// Context identity alone decides here, so no current node has to be kept.
bool EntityContent::holds(xmlParserCtxt& parser) const noexcept { return &parser != &document; }

void EntityContent::referenced() noexcept {}

#else

EntityContent::EntityContent(xmlParserCtxt& document) noexcept : document(document)
{
    standIn.type = XML_ELEMENT_NODE;
    standIn.name = reinterpret_cast<const xmlChar*>("#document");
    // The context now holds the address of a member, so this object must stay in place while the
    // parser runs.
    parserContext::setCurrentNode(document, &standIn);
}

EntityContent::~EntityContent()
{
    if (parserContext::currentNode(document) == &standIn)
        parserContext::setCurrentNode(document, nullptr);
}

bool EntityContent::holds(xmlParserCtxt& parser) const noexcept
{
    const xmlNode* const node = parserContext::currentNode(parser);
    // No current node counts as the document's own content, not an entity's.
    return &parser != &document || (node != nullptr && node != &standIn);
}

void EntityContent::referenced() noexcept
{
    if (parserContext::currentNode(document) == nullptr)
        parserContext::setCurrentNode(document, &standIn);
}

#endif

} // namespace XML
