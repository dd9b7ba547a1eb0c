// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_BUILDER_HPP
#define XMLDOC_XML_NODE_BUILDER_HPP

#include "xml/node_arena.hpp"
#include "xml/xml.hpp"

#include <new>
#include <string>
#include <utility>

namespace XML {

// How the library makes Elements and Attributes, in a build's NodeArena, and
// fills them in: the documents' builder and Element's copy of libxml2's tree
// both build through it, the one friend of the two classes. What it reaches
// is private and kept out of the shared library's interface, so how nodes
// are made can change without changing the ABI.
class NodeBuilder {
public:
    // An element called `name` with nothing in it yet, for a root.
    static ArenaNode<Element> element(NodeArena& arena, std::string name)
    {
        void* const memory = arena.allocate(sizeof(Element));
        return ArenaNode<Element>(new (memory) Element(Element::NameOnly{}, std::move(name)));
    }

    // Makes `parent`'s last child, called `name`, and answers it. The child
    // is its parent's before anything else is allocated for it.
    static Element& addChild(NodeArena& arena, Element& parent, std::string name)
    {
        return *appendNode(parent.children, element(arena, std::move(name)));
    }

    static void addAttribute(NodeArena& arena, Element& element, std::string name, std::string value)
    {
        void* const memory = arena.allocate(sizeof(Attribute));
        appendNode(element.attributes,
                   ArenaNode<Attribute>(new (memory) Attribute(std::move(name), std::move(value))));
    }

    // The element's text, for its builder to write.
    static std::string& pcdata(Element& element) noexcept { return element.pcdata; }
};

} // namespace XML

#endif
