// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_NODE_LIST_HPP
#define XMLDOC_XML_LIBXML2_NODE_LIST_HPP

#include <libxml/tree.h>

namespace XML {

// The node list that libxml2's tree builder makes of an attribute value as
// the parser hands it on (references unexpanded): text nodes and entity
// references, as xmlStringLenGetNodeList makes it. Like that function, it
// also makes the nodes of each entity it meets whose nodes are not made yet,
// from the entity's content; up to 2.10, also of those it reaches through
// the nodes of an entity that are made. Answers null when an allocation was refused,
// with nothing of the list left; the caller frees the list.
xmlNodePtr valueNodeList(xmlDoc* doc, const xmlChar* value, int length) noexcept;

} // namespace XML

#endif
