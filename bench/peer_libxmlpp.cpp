// SPDX-License-Identifier: MIT
#include "peers.hpp"

#include <libxml++/libxml++.h>

namespace bench {

namespace {

// libxml++ reports a document it cannot parse by throwing.
bool loadInto(xmlpp::DomParser& parser, const Source& source)
{
    try {
        parser.parse_file(source.path);
    } catch (const xmlpp::exception&) {
        return false;
    }
    // The parser converts to true only when it holds a parsed document.
    return static_cast<bool>(parser);
}

// The parser owns the tree, so leaving this function destroys it and the caller's timing covers
// both.
bool load(const Source& source)
{
    xmlpp::DomParser parser;
    return loadInto(parser, source);
}

bool count(const Source& source, Counts& counts)
{
    xmlpp::DomParser parser;
    // The parse is tested first, so the document is asked for its root only after it succeeded.
    if (!loadInto(parser, source) || parser.get_document()->get_root_node() == nullptr)
        return false;
    using Element = const xmlpp::Element*;
    const Element root = parser.get_document()->get_root_node();
    walkTree(root, [&counts](Element element, std::vector<Element>& pending) {
        ++counts.elements;
        // libxml2 keeps namespace declarations apart from the attributes, so no test by name is
        // needed here.
        counts.attributes += static_cast<long long>(element->get_attributes().size());
        for (const xmlpp::Node* child : element->get_children()) {
            // The casts sort children by class. CDATA nodes are not TextNode objects and fall
            // through uncounted. bytes() is used because size() on this string type counts
            // characters: "é" is one character but two bytes.
            if (const auto* childElement = dynamic_cast<Element>(child))
                pending.push_back(childElement);
            else if (const auto* text = dynamic_cast<const xmlpp::TextNode*>(child))
                counts.textBytes += static_cast<long long>(text->get_content().bytes());
        }
    });
    return true;
}

} // namespace

Target libxmlppTarget() { return {"libxmlpp-file", Input::file, load, count}; }

} // namespace bench
