// SPDX-License-Identifier: MIT
#include "xml/libxml2_ids.hpp"

#include "xml/libxml2_diagnostics.hpp"

#include <libxml/tree.h>
#include <libxml/valid.h>

#include <climits>
#include <string>

namespace XML {

// libxml2's calls want the attribute and its element as nodes; these stand
// in for them, named as libxml2's tree names them.
void registerId(xmlParserCtxt& context, const IdCandidate& attribute)
{
    xmlDocPtr const doc = context.myDoc;
    if (doc == nullptr)
        return;
    const std::string value(attribute.rawValue);
    xmlNs elementNs{};
    elementNs.type = XML_NAMESPACE_DECL;
    elementNs.prefix = attribute.elementPrefix;
    xmlNode elementNode{};
    elementNode.type = XML_ELEMENT_NODE;
    elementNode.name = reinterpret_cast<const xmlChar*>(attribute.elementName);
    elementNode.doc = doc;
    elementNode.ns = attribute.elementHasNamespace ? &elementNs : nullptr;
    elementNode.line = context.input != nullptr && context.input->line < USHRT_MAX
                           ? static_cast<unsigned short>(context.input->line)
                           : USHRT_MAX;
    xmlNs attributeNs{};
    attributeNs.type = XML_NAMESPACE_DECL;
    attributeNs.prefix = attribute.prefix;
    xmlAttr attributeNode{};
    attributeNode.type = XML_ATTRIBUTE_NODE;
    attributeNode.name = reinterpret_cast<const xmlChar*>(attribute.name);
    attributeNode.parent = &elementNode;
    attributeNode.doc = doc;
    attributeNode.ns = attribute.prefix != nullptr ? &attributeNs : nullptr;
    const auto* const id = reinterpret_cast<const xmlChar*>(value.c_str());
    if (attribute.isXmlId) {
        if (xmlValidateNCName(id, 1) != 0)
            raiseXmlIdNotNCName(context, value.c_str());
        xmlAddID(&context.vctxt, doc, id, &attributeNode);
    } else if (xmlIsID(doc, &elementNode, &attributeNode) != 0) {
        xmlAddID(&context.vctxt, doc, id, &attributeNode);
    }
}

} // namespace XML
