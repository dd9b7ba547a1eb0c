// SPDX-License-Identifier: MIT
#include "libxml2_listing.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace bench {

namespace {

// Maps null to an empty string, because appending a null pointer to a std::string is undefined.
const char* text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Builds one line at a time: start() discards the previous line, append() adds to it and finish()
// sends it. The one string is reused for all lines. The descriptor is borrowed and not closed
// here.
class LineWriter {
public:
    explicit LineWriter(int fd) : fd(fd) {}

    void start(long depth, const char* kind, const xmlChar* name, const char* field)
    {
        line.clear();
        for (long i = 0; i < depth; ++i)
            line += "--";
        line += kind;
        line += text(name);
        line += field;
    }

    void append(const xmlChar* s) { line += text(s); }

    // Sends the whole line, normally in one call. After a short write the loop continues with the
    // rest: if 60 of 100 bytes went out, the next call starts at byte 60 with 40 left.
    bool finish()
    {
        line += '\n';
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, left);
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (written < 0 && errno == EINTR)
                continue;
            // Zero is treated as failure too, since retrying without progress could loop forever.
            if (written <= 0)
                return false;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    int fd;
    std::string line;
};

bool writeElement(LineWriter& lines, xmlNodePtr element, long depth)
{
    // The element's direct text nodes are joined on its own line, so <a>x<b/>y</a> lists "xy" for
    // a. CDATA sections have another node type and are left out.
    lines.start(depth, "Element ", element->name, " pcdata:");
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (child->type == XML_TEXT_NODE)
            lines.append(child->content);
    if (!lines.finish())
        return false;
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE)
            continue;
        // Attributes sit one level below their element, at the same depth as its child elements.
        // One without a child node gets nothing after "value:".
        lines.start(depth + 1, "Attribute ", attribute->name, " value:");
        if (attribute->children != nullptr)
            lines.append(attribute->children->content);
        if (!lines.finish())
            return false;
    }
    return true;
}

// Returns the node itself if it is an element, otherwise the next sibling that is one, or null at
// the end of the list.
xmlNodePtr firstElement(xmlNodePtr node)
{
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

} // namespace

// Pre-order walk through parent links, so depth costs no stack.
bool listLibxml2Tree(xmlDocPtr doc, const char* name, int fd)
{
    const xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr)
        return false;
    LineWriter lines(fd);
    lines.start(0, "File: ", reinterpret_cast<const xmlChar*>(name), "");
    if (!lines.finish())
        return false;
    long depth = 0;
    xmlNodePtr node = root;
    while (node != nullptr) {
        if (!writeElement(lines, node, depth))
            return false;
        // Goes down first. Each step down adds one to depth and each step up below takes one away,
        // which keeps the indentation right.
        if (xmlNodePtr child = firstElement(node->children)) {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until a node has a following element. In <a><b><c/></b><d/></a>, c has none, so
        // the walk climbs to b at depth 1 and moves on to d. After d it climbs to a, the root, and
        // ends.
        while (node != root && firstElement(node->next) == nullptr) {
            node = node->parent;
            --depth;
        }
        // Siblings of the root are not followed, as they lie outside the listed tree.
        node = node == root ? nullptr : firstElement(node->next);
    }
    return true;
}

} // namespace bench
