// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_CONSUMING_COPY_HPP
#define XMLDOC_XML_CONSUMING_COPY_HPP

#include "xml/xml.hpp"

#include <libxml/tree.h>

#include <memory>

namespace XML {

// The documents' way of building their tree: copies the element `root` of a
// parsed document and frees each libxml2 node of it once copied, so that both
// trees never coexist in full. `root` and its subtree stay linked into `doc`
// in a sound state at every step: when an allocation fails, freeing `doc`
// frees what is left of libxml2's tree, and the Elements built so far free
// themselves.
struct ExpansionBudget;

class ConsumingCopy {
public:
    static std::unique_ptr<Element> take(xmlNodePtr root);
    // The attribute's name and its value (attributeValue), read only.
    static std::unique_ptr<Attribute> copyAttribute(xmlAttrPtr attribute, ExpansionBudget& budget);
};

} // namespace XML

#endif
