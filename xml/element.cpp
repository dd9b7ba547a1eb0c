// SPDX-License-Identifier: MIT
#include "xml/attribute_value.hpp"
#include "xml/node_arena.hpp"
#include "xml/node_builder.hpp"
#include "xml/node_text.hpp"
#include "xml/xml.hpp"

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XML {

Attribute::Attribute(xmlAttrPtr node) : name(text(node->name))
{
    ExpansionBudget budget;
    value = attributeValue(node->doc, node->children, budget);
}

Attribute::Attribute(std::string name, std::string value) noexcept
    : name(std::move(name)), value(std::move(value))
{
}

Attribute::Attribute(std::string_view name, std::string_view value) : name(name), value(value) {}

Attribute::~Attribute() = default;

const std::string& Attribute::getName() const noexcept { return name; }
const std::string& Attribute::getValue() const noexcept { return value; }

Element::Element(NameOnly, std::string name) noexcept : name(std::move(name)) {}

Element::Element(NameOnly, std::string_view name) : name(name) {}

namespace {

// libxml2's own answer for a node. The node holds at most 65,535, and
// xmlGetLineNo then asks the nodes around it: XML_PARSE_BIG_LINES's text
// nodes know the true line, but a previous sibling answers its own.
unsigned int lineOf(const xmlNode* node) noexcept
{
    const long line = xmlGetLineNo(node);
    return line > node->line ? static_cast<unsigned int>(line) : node->line;
}

} // namespace

// The subtree is copied with an explicit stack so that depth is bounded by
// memory, not by the call stack. A child is linked into its parent as soon as
// it exists, so if an allocation fails everything built so far is in the
// lists, which an Element of our own then destroys as its destructor does,
// without recursion. One
// expansion budget serves every attribute of the subtree, so that many
// attributes cannot multiply it.
Element::Element(xmlNodePtr node) : name(text(node->name)), line(lineOf(node))
{
    NodeArena arena;
    try {
        ExpansionBudget budget;
        struct Pending {
            Element* element;
            xmlNodePtr source;
            xmlNodePtr nextChild;
        };
        std::vector<Pending> stack{{this, node, node->children}};
        while (!stack.empty()) {
            Pending& top = stack.back();
            xmlNodePtr child = top.nextChild;
            if (child == nullptr) {
                for (xmlAttrPtr a = top.source->properties; a != nullptr; a = a->next)
                    if (a->type == XML_ATTRIBUTE_NODE)
                        NodeBuilder::addAttribute(arena, *top.element, std::string(text(a->name)),
                                                  attributeValue(a->doc, a->children, budget));
                stack.pop_back();
                continue;
            }
            top.nextChild = child->next;
            if (child->type == XML_TEXT_NODE) {
                appendText(top.element->pcdata, child->content);
            } else if (child->type == XML_ELEMENT_NODE) {
                Element& copy = NodeBuilder::addChild(arena, *top.element, std::string_view(text(child->name)));
                NodeBuilder::setLine(copy, lineOf(child));
                // push_back may reallocate and invalidate `top`; it is not used after this.
                stack.push_back({&copy, child, child->children});
            }
        }
    } catch (...) {
        Element doomed(NameOnly{}, std::string());
        doomed.attributes.swap(attributes);
        doomed.children.swap(children);
        throw;
    }
}

// Descendants are moved into one flat list before they die, so no destructor
// ever sees a non-empty child list and destruction never recurses.
//
// The element's own text goes first: it may be large (the whitespace between
// a long list of children is), and freed after the small nodes it would have
// glibc give them back to the system (see xml/node_arena.cpp).
// NOLINTNEXTLINE(misc-no-recursion): each Element deleted here has no children left.
Element::~Element()
{
    std::string().swap(pcdata);
    attributes.clear();
    Children doomed;
    doomed.splice(doomed.end(), children);
    while (!doomed.empty()) {
        Element& first = *doomed.front();
        first.attributes.clear();
        doomed.splice(doomed.end(), first.children);
        doomed.pop_front();
    }
}

const std::string& Element::getName() const noexcept { return name; }
const std::string& Element::getPcdata() const noexcept { return pcdata; }
const Element::Children& Element::getChildren() const noexcept { return children; }
const Element::Attributes& Element::getAttributes() const noexcept { return attributes; }
unsigned int Element::getLine() const noexcept { return line; }

} // namespace XML
