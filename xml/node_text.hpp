// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_TEXT_HPP
#define XMLDOC_XML_NODE_TEXT_HPP

#include <libxml/tree.h>

#include <string>

namespace XML {

inline const char* text(const xmlChar* s) noexcept { return s ? reinterpret_cast<const char*>(s) : ""; }

// Most elements have at most one text child: building that string at its
// exact size avoids appending to an empty one, which rounds its capacity up.
inline void appendText(std::string& pcdata, const xmlChar* content)
{
    if (pcdata.empty())
        pcdata = std::string(text(content));
    else
        pcdata += text(content);
}

} // namespace XML

#endif
