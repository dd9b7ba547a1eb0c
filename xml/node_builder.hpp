// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_BUILDER_HPP
#define XMLDOC_XML_NODE_BUILDER_HPP

#include "xml/xml.hpp"

#include <memory>
#include <string>
#include <utility>

namespace XML {

// How the library makes Elements and Attributes and fills them in: the
// documents' builder and Element's copy of libxml2's tree both build through
// it, the one friend of the two classes. What it reaches is private and kept
// out of the shared library's interface, so how nodes are made can change
// without changing the ABI.
class NodeBuilder {
public:
    // An element called `name` with nothing in it yet, for a root.
    static std::unique_ptr<Element> element(std::string name)
    {
        return std::unique_ptr<Element>(new Element(Element::NameOnly{}, std::move(name)));
    }

    // Makes `parent`'s last child, called `name`, and answers it. The child
    // is its parent's before anything else is allocated for it.
    static Element& addChild(Element& parent, std::string name)
    {
        parent.children.push_back(element(std::move(name)));
        return *parent.children.back();
    }

    static void addAttribute(Element& element, std::string name, std::string value)
    {
        element.attributes.push_back(
            std::unique_ptr<Attribute>(new Attribute(std::move(name), std::move(value))));
    }

    // The element's text, for its builder to append to.
    static std::string& pcdata(Element& element) noexcept { return element.pcdata; }
};

} // namespace XML

#endif
