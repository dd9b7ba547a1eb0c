// SPDX-License-Identifier: MIT
#include "peers.hpp"

#include <pugixml.hpp>

#include <cstring>

namespace bench {

namespace {

// pugixml drops text that is only whitespace unless asked to keep it, as
// libxml2 and the others do.
const unsigned int options = pugi::parse_default | pugi::parse_ws_pcdata;

// The document is local, so the tree is freed before the result reaches the caller. The load
// result converts to true on success.
bool load(const Source& source)
{
    pugi::xml_document document;
    return static_cast<bool>(document.load_file(source.path.c_str(), options));
}

bool count(const Source& source, Counts& counts)
{
    pugi::xml_document document;
    // Uses the same options as load(), so the counts describe the tree that is timed. A document
    // without a root element is a failure here.
    if (!document.load_file(source.path.c_str(), options) || !document.document_element())
        return false;
    // The nodes are small handles into the document, cheap to copy onto the pending list but valid
    // only while `document` lives.
    walkTree(document.document_element(),
             [&counts](pugi::xml_node element, std::vector<pugi::xml_node>& pending) {
                 ++counts.elements;
                 // A null handle converts to false and ends the loop. Names such as xmlns:x add
                 // nothing to the count.
                 for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
                      attribute = attribute.next_attribute())
                     counts.attributes += isNamespaceDeclaration(attribute.name()) ? 0 : 1;
                 for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
                     // CDATA arrives as node_cdata, a type of its own, and so matches neither
                     // branch.
                     if (child.type() == pugi::node_element)
                         pending.push_back(child);
                     else if (child.type() == pugi::node_pcdata)
                         counts.textBytes += static_cast<long long>(std::strlen(child.value()));
                 }
             });
    return true;
}

} // namespace

Target pugixmlTarget() { return {"pugixml-file", Input::file, load, count}; }

} // namespace bench
