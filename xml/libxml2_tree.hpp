// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_TREE_HPP
#define XMLDOC_XML_LIBXML2_TREE_HPP

#include <libxml/xmlversion.h>

namespace XML {

// Whether libxml2's own tree builder refuses an element deeper than
// limits::maxDepth, as 2.14's does; before, its parser refuses a document
// nested too deep itself (only one level deeper).
constexpr bool libxml2TreeBuilderBoundsDepth = LIBXML_VERSION >= 21400;

} // namespace XML

#endif
