// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_ATTRIBUTE_VALUE_HPP
#define XMLDOC_XML_ATTRIBUTE_VALUE_HPP

#include "xml/limits.hpp"

#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace XML {

// What entity references may still add to the attribute values of one
// document.
struct ExpansionBudget {
    std::size_t bytes = limits::maxExpandedBytes;
    std::size_t references = limits::maxExpandedReferences;
};

// An attribute value as libxml2 itself reads a value's node list (from
// `first` on, in `doc`): text and CDATA nodes in order, each entity reference
// replaced by its entity's text at any nesting. The nodes are only read.
// Throws Exception("Document parsing failed") when the value would grow
// beyond limits::maxValueBytes or `budget` runs out; std::bad_alloc when memory
// runs out.
std::string attributeValue(const xmlDoc* doc, const xmlNode* first, ExpansionBudget& budget);

} // namespace XML

#endif
