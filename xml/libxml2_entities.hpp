// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_ENTITIES_HPP
#define XMLDOC_XML_LIBXML2_ENTITIES_HPP

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

namespace XML {

// Tells the parse events of an entity's content from the document's own, so
// that the entity's nodes are built by libxml2's own callbacks (attribute
// values that refer to the entity read them) and never enter the tree.
//
// libxml2 2.9 parses an entity's content, at its first reference, in a
// second parser context. 2.13 parses it in the document's own context, and
// builds its nodes only while the context has a current node, which its
// tree builder keeps and this one does not: from 2.13 on, the context's
// current node is a stand-in while the document's content is parsed, and
// the entity's own nodes while its content is.
class EntityContent {
public:
    // Makes the stand-in `document`'s current node.
    explicit EntityContent(xmlParserCtxt& document) noexcept;
#if LIBXML_VERSION < 21300
    ~EntityContent() = default;
#else
    ~EntityContent();
#endif
    EntityContent(const EntityContent&) = delete;
    EntityContent& operator=(const EntityContent&) = delete;

    // Whether an event that `parser` reports belongs to an entity's content.
    bool holds(xmlParserCtxt& parser) const noexcept;

    // After the document refers to an entity: libxml2 2.15 leaves the context
    // with no current node once it has parsed the entity's content.
    void referenced() noexcept;

private:
    xmlParserCtxt& document;
#if LIBXML_VERSION >= 21300
    // Never part of a tree; libxml2 only compares it and sets it aside.
    xmlNode standIn{};
#endif
};

} // namespace XML

#endif
