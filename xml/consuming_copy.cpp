// SPDX-License-Identifier: MIT
#include "xml/consuming_copy.hpp"

#include "xml/attribute_value.hpp"
#include "xml/node_text.hpp"

#include <string>
#include <vector>

namespace XML {

namespace {

// Copied nodes are unlinked at once but freed in batches. Freed one by one
// between the copy's own requests, libxml2's chunks (of sizes the copy does
// not ask for) lie interleaved with the copy's, and glibc's malloc spent a
// third of an attribute-heavy load consolidating and sorting them; freed in
// batches of neighbours, a fifth. The batch is bounded in text bytes too:
// large text nodes held back kept the peak half as high again.
class FreeLater {
public:
    FreeLater() { nodes.reserve(batchNodes); }
    ~FreeLater() { freeAll(); }
    FreeLater(const FreeLater&) = delete;
    FreeLater& operator=(const FreeLater&) = delete;

    void add(xmlNodePtr node, std::size_t textBytes = 0) noexcept
    {
        nodes.push_back(node);
        pendingBytes += textBytes;
        if (nodes.size() == batchNodes || pendingBytes >= batchTextBytes)
            freeAll();
    }

private:
    void freeAll() noexcept
    {
        for (const xmlNodePtr node : nodes)
            if (node->type == XML_ATTRIBUTE_NODE)
                xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
            else
                xmlFreeNode(node);
        nodes.clear();
        pendingBytes = 0;
    }

    static constexpr std::size_t batchNodes = 1024;
    static constexpr std::size_t batchTextBytes = std::size_t{128} * 1024;
    std::vector<xmlNodePtr> nodes;
    std::size_t pendingBytes = 0;
};

void freeNode(xmlNodePtr node, FreeLater& later, std::size_t textBytes = 0) noexcept
{
    xmlUnlinkNode(node);
    later.add(node, textBytes);
}

// An element whose text comes in many pieces (an indented list, text between
// children) would grow its pcdata step by step; each large reallocation makes
// glibc consolidate all the chunks this copy has freed so far. One request of
// the whole size, made when the second piece arrives, replaces them.
void reserveForText(std::string& pcdata, xmlNodePtr piece)
{
    if (pcdata.empty())
        return;
    std::size_t size = pcdata.size();
    for (xmlNodePtr node = piece; node != nullptr; node = node->next)
        if (node->type == XML_TEXT_NODE && node->content != nullptr)
            size += static_cast<std::size_t>(xmlStrlen(node->content));
    if (size > pcdata.capacity())
        pcdata.reserve(size);
}

void takeAttributes(Element::Attributes& attributes, xmlNodePtr node, FreeLater& later,
                    ExpansionBudget& budget)
{
    while (const xmlAttrPtr attribute = node->properties) {
        if (attribute->type == XML_ATTRIBUTE_NODE)
            attributes.push_back(AttributeCopy::of(attribute, budget));
        node->properties = attribute->next;
        if (attribute->next != nullptr)
            attribute->next->prev = nullptr;
        attribute->parent = nullptr;
        later.add(reinterpret_cast<xmlNodePtr>(attribute));
    }
}

} // namespace

// As in Element(xmlNodePtr), an explicit stack bounds the depth by memory.
// Each node is copied when it is its parent's first child, and then unlinked
// (and freed with its batch), so the next one moves up; an element goes once
// its last child has gone.
std::unique_ptr<Element> ConsumingCopy::take(xmlNodePtr root)
{
    struct Pending {
        Element* element;
        xmlNodePtr source;
    };
    FreeLater later;
    // One for the whole document, as in Element(xmlNodePtr).
    ExpansionBudget budget;
    std::unique_ptr<Element> copy(new Element(Element::NameOnly{}, root));
    takeAttributes(copy->attributes, root, later, budget);
    std::vector<Pending> stack{{copy.get(), root}};
    while (!stack.empty()) {
        const Pending top = stack.back();
        const xmlNodePtr child = top.source->children;
        if (child == nullptr) {
            stack.pop_back();
            // The root stays the document's, which frees it.
            if (!stack.empty())
                freeNode(top.source, later);
            continue;
        }
        if (child->type == XML_ELEMENT_NODE) {
            top.element->children.push_back(
                std::unique_ptr<Element>(new Element(Element::NameOnly{}, child)));
            Element* const element = top.element->children.back().get();
            takeAttributes(element->attributes, child, later, budget);
            stack.push_back({element, child});
            continue;
        }
        std::size_t textBytes = 0;
        if (child->type == XML_TEXT_NODE) {
            textBytes = static_cast<std::size_t>(xmlStrlen(child->content));
            if (top.element->pcdata.size() + textBytes > top.element->pcdata.capacity())
                reserveForText(top.element->pcdata, child);
            appendText(top.element->pcdata, child->content);
        }
        freeNode(child, later, textBytes);
    }
    return copy;
}

} // namespace XML
