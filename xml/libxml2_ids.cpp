// SPDX-License-Identifier: MIT
#include "xml/libxml2_ids.hpp"

#include "xml/libxml2_context.hpp"
#include "xml/libxml2_diagnostics.hpp"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlversion.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

namespace XML {

namespace {

// libxml2 2.15 deprecates the ID's fields for programs, and offers no
// function that lets go of the attribute but keeps the ID (xmlRemoveID drops
// both).
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
void letGoOfStandIn(xmlIDPtr id) noexcept
{
    if (id != nullptr)
        id->attr = nullptr;
}
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

xmlNs standInNamespace(const xmlChar* prefix) noexcept
{
    xmlNs ns{};
    ns.type = XML_NAMESPACE_DECL;
    ns.prefix = prefix;
    return ns;
}

// An element or attribute node, as far as libxml2's ID calls read one.
template <typename Node>
Node standInNode(xmlElementType type, const char* name, xmlDoc* doc, xmlNs* ns) noexcept
{
    Node node{};
    node.type = type;
    node.name = reinterpret_cast<const xmlChar*>(name);
    node.doc = doc;
    node.ns = ns;
    return node;
}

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

// libxml2's calls want the attribute and its element as nodes; these stand
// in for them, and live only for the call. libxml2 keeps the attribute's
// address in the ID it makes, and 2.15 writes through it when the document
// is freed (xmlFreeID clears the attribute's id): so the ID lets go of the
// stand-in before this returns. Only validation, which a load never does,
// and xmlGetID read an ID's attribute.
void registerId(xmlParserCtxt& context, const IdCandidate& attribute)
{
    xmlDocPtr const doc = parserContext::document(context);
    if (doc == nullptr)
        return;
#if LIBXML_VERSION < 21000
    const std::string value(attribute.rawValue);
#else
    // From 2.10 on, no ID holds an entity reference.
    if (!attribute.valueIsOneText)
        return;
    const std::string value(attribute.value);
#endif
    xmlNs elementNs = standInNamespace(attribute.elementPrefix);
    auto elementNode = standInNode<xmlNode>(XML_ELEMENT_NODE, attribute.elementName, doc,
                                            attribute.elementHasNamespace ? &elementNs : nullptr);
    const int line = parserContext::currentLine(context);
    elementNode.line = line < USHRT_MAX ? static_cast<unsigned short>(line) : USHRT_MAX;
    xmlNs attributeNs = standInNamespace(attribute.prefix);
    auto attributeNode = standInNode<xmlAttr>(XML_ATTRIBUTE_NODE, attribute.name, doc,
                                              attribute.prefix != nullptr ? &attributeNs : nullptr);
    attributeNode.parent = &elementNode;
    const auto* const id = reinterpret_cast<const xmlChar*>(value.c_str());
    if (attribute.isXmlId) {
        if (xmlValidateNCName(id, 1) != 0)
            raiseXmlIdNotNCName(context, value.c_str());
        letGoOfStandIn(xmlAddID(&parserContext::validation(context), doc, id, &attributeNode));
        return;
    }
    // 2.15 answers -1 when it ran out of memory, which its tree builder
    // reports as its own.
    const int isId = xmlIsID(doc, &elementNode, &attributeNode);
#if LIBXML_VERSION >= 21500
    if (isId < 0)
        xmlCtxtErrMemory(&context);
#endif
    if (isId > 0)
        letGoOfStandIn(xmlAddID(&parserContext::validation(context), doc, id, &attributeNode));
}

// Only an attribute that the DTD declares ID is registered by xmlIsID, which
// looks each one up; most documents declare none, and would pay for the
// lookups on every attribute. (References are not registered: only
// validation reads them.) The DTD is whole once the root element starts, so
// the answer is worked out once.
bool DocumentIds::mayDeclareIds() noexcept
{
    if (declared == Declared::unknown) {
        const xmlDoc* const doc = parserContext::document(context);
        declared = doc != nullptr && (declaresAnId(doc->intSubset) || declaresAnId(doc->extSubset))
                       ? Declared::yes
                       : Declared::no;
    }
    return declared == Declared::yes;
}

// As libxml2's tree builder sees it: an undeclared prefix is part of the
// name, and comes without a URI.
namespace {

// Its prefix is xml, declared or not; the name decides whether it is xml:id.
bool hasXmlPrefix(const xmlChar* const* attribute) noexcept
{
    const xmlChar* const prefix = attribute[1];
    return prefix != nullptr && std::strcmp(reinterpret_cast<const char*>(prefix), "xml") == 0;
}

} // namespace

bool DocumentIds::mayTake(const xmlChar* const* attribute) noexcept
{
    return hasXmlPrefix(attribute) || mayDeclareIds();
}

bool DocumentIds::offer(const std::string& elementName, const xmlChar* elementPrefix, const xmlChar* elementUri,
                        const xmlChar* const* attribute, const std::string& name, std::string_view value,
                        bool valueIsOneText)
{
    const xmlChar* const prefix = attribute[2] != nullptr ? attribute[1] : nullptr;
    const bool isXmlId =
        prefix != nullptr && std::strcmp(reinterpret_cast<const char*>(prefix), "xml") == 0 && name == "id";
    if (!isXmlId && !mayDeclareIds())
        return false;
    const auto* const raw = reinterpret_cast<const char*>(attribute[3]);
    registerId(context, {.elementName = elementName.c_str(),
                         .elementPrefix = elementPrefix,
                         .elementHasNamespace = elementUri != nullptr,
                         .name = name.c_str(),
                         .prefix = prefix,
                         .isXmlId = isXmlId,
                         .rawValue = {raw, static_cast<std::size_t>(attribute[4] - attribute[3])},
                         .value = value,
                         .valueIsOneText = valueIsOneText});
    return true;
}

} // namespace XML
