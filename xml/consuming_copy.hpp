// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_CONSUMING_COPY_HPP
#define XMLDOC_XML_CONSUMING_COPY_HPP

#include "xml/xml.hpp"

#include <libxml/tree.h>

#include <memory>

namespace XML {

// The documents' way of building their tree: copies the element `root` of a
// parsed document and frees each libxml2 node of it once copied (unlinked at
// once, freed in batches), so that both trees never coexist in full. What is
// left of `root`'s subtree stays linked into its document in a sound state at
// every step: when an allocation fails (or a value is refused), freeing the
// document frees what is left of libxml2's tree, the pending batch is freed,
// and the Elements built so far free themselves.

class ConsumingCopy {
public:
    static std::unique_ptr<Element> take(xmlNodePtr root);
};

} // namespace XML

#endif
