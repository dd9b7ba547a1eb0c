// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_BUILDER_HPP
#define XMLDOC_XML_NODE_BUILDER_HPP

#include "xml/node_arena.hpp"
#include "xml/xml.hpp"

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace XML {

// How the library makes Elements and Attributes, in a build's NodeArena, and
// fills them in: the documents' builder and Element's copy of libxml2's tree
// both build through it, the one friend of the two classes. What it reaches
// is private and kept out of the shared library's interface, so how nodes
// are made can change without changing the ABI. A name or a value given as
// a view is copied straight into its node.
class NodeBuilder {
public:
    // An element called `name` with nothing in it yet, for a root.
    template <typename Name> static ArenaNode<Element> element(NodeArena& arena, Name&& name)
    {
        return make<Element>(arena, Element::NameOnly{}, std::forward<Name>(name));
    }

    // Makes `parent`'s last child, called `name`, and answers it. The child
    // is its parent's before anything else is allocated for it.
    template <typename Name> static Element& addChild(NodeArena& arena, Element& parent, Name&& name)
    {
        return *appendNode(parent.children, element(arena, std::forward<Name>(name)));
    }

    template <typename Name, typename Value>
    static void addAttribute(NodeArena& arena, Element& element, Name&& name, Value&& value)
    {
        appendNode(element.attributes, make<Attribute>(arena, std::forward<Name>(name), std::forward<Value>(value)));
    }

    // The element's text, for its builder to write.
    static std::string& pcdata(Element& element) noexcept { return element.pcdata; }

    static void setLine(Element& element, unsigned int line) noexcept { element.line = line; }

private:
    // A node whose constructor throws leaves its room behind, given back here.
    template <typename Node, typename... Arguments>
    static ArenaNode<Node> make(NodeArena& arena, Arguments&&... arguments)
    {
        void* const memory = arena.allocate(sizeof(Node));
        try {
            return ArenaNode<Node>(::new (memory) Node(std::forward<Arguments>(arguments)...));
        } catch (...) {
            NodeArena::release(memory, sizeof(Node));
            throw;
        }
    }
};

} // namespace XML

#endif
