// SPDX-License-Identifier: MIT
// The listing's limit: walks libxml2's own tree, without copying it, and
// writes every listing line with a single write(2), as the per-line flush
// demands. xmldump is measured against it.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool writeAll(const std::string& line)
{
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

void startLine(std::string& line, long depth, const char* kind, const xmlChar* name, const char* field)
{
    line.clear();
    for (long i = 0; i < depth; ++i)
        line += "--";
    line += kind;
    line += text(name);
    line += field;
}

bool writeElement(std::string& line, xmlNodePtr element, long depth)
{
    startLine(line, depth, "Element ", element->name, " pcdata:");
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (child->type == XML_TEXT_NODE)
            line += text(child->content);
    line += '\n';
    if (!writeAll(line))
        return false;
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE)
            continue;
        startLine(line, depth + 1, "Attribute ", attribute->name, " value:");
        if (attribute->children != nullptr)
            line += text(attribute->children->content);
        line += '\n';
        if (!writeAll(line))
            return false;
    }
    return true;
}

xmlNodePtr firstElement(xmlNodePtr node)
{
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

// Pre-order walk through parent links, so depth costs no stack.
bool writeTree(xmlNodePtr root)
{
    std::string line;
    long depth = 0;
    xmlNodePtr node = root;
    while (node != nullptr) {
        if (!writeElement(line, node, depth))
            return false;
        if (xmlNodePtr child = firstElement(node->children)) {
            node = child;
            ++depth;
            continue;
        }
        while (node != root && firstElement(node->next) == nullptr) {
            node = node->parent;
            --depth;
        }
        node = node == root ? nullptr : firstElement(node->next);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: baseline_dump FILE\n";
        return 1;
    }
    const xmlDocPtr doc = xmlParseFile(argv[1]);
    const xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr) {
        xmlFreeDoc(doc);
        return 2;
    }
    const bool written = writeAll(std::string("File: ") + argv[1] + '\n') && writeTree(root);
    xmlFreeDoc(doc);
    return written ? 0 : 2;
}
