// SPDX-License-Identifier: MIT
#include "xml/libxml2_entities.hpp"

namespace XML {

#if LIBXML_VERSION < 21300

EntityContent::EntityContent(xmlParserCtxt& document) noexcept : document(document) {}

bool EntityContent::holds(const xmlParserCtxt& parser) const noexcept { return &parser != &document; }

void EntityContent::referenced() noexcept {}

#else

EntityContent::EntityContent(xmlParserCtxt& document) noexcept : document(document)
{
    standIn.type = XML_ELEMENT_NODE;
    standIn.name = reinterpret_cast<const xmlChar*>("#document");
    document.node = &standIn;
}

EntityContent::~EntityContent()
{
    if (document.node == &standIn)
        document.node = nullptr;
}

bool EntityContent::holds(const xmlParserCtxt& parser) const noexcept
{
    return &parser != &document || (parser.node != nullptr && parser.node != &standIn);
}

void EntityContent::referenced() noexcept
{
    if (document.node == nullptr)
        document.node = &standIn;
}

#endif

} // namespace XML
