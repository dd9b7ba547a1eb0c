// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_ATTRIBUTE_VALUE_HPP
#define XMLDOC_XML_ATTRIBUTE_VALUE_HPP

#include "xml/xml.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace XML {

// What entity references may still add to the attribute values of one
// document. libxml2 checks an entity's expansion once, not each reference to
// it, so a few kilobytes referring to one large entity from many places
// would otherwise cost gigabytes; and references to empty entities cost time
// without adding a byte.
struct ExpansionBudget {
    std::size_t bytes = 100000000;
    std::size_t references = 10000000;
};

// The attribute's value as libxml2 itself reads it: its text and CDATA
// children in order, each entity reference replaced by its entity's text at
// any nesting. The node is only read. Throws Exception("Document parsing
// failed") when the value would grow beyond 10,000,000 bytes or `budget` runs
// out; std::bad_alloc when memory runs out.
std::string attributeValue(xmlAttrPtr node, ExpansionBudget& budget);

// How a subtree's copy (Element's, or the documents' consuming one) makes an
// Attribute: its name and attributeValue against the subtree's one budget.
class AttributeCopy {
public:
    static std::unique_ptr<Attribute> of(xmlAttrPtr node, ExpansionBudget& budget);
};

} // namespace XML

#endif
