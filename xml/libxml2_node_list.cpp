// SPDX-License-Identifier: MIT
#include "xml/libxml2_node_list.hpp"

#include "xml/node_text.hpp"

#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlversion.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace XML {

#if LIBXML_VERSION < 21100

// Up to 2.10, xmlStringLenGetNodeList and the xmlStringGetNodeList it calls
// for an entity's content crash when the first block of a text buffer is
// refused (xmlBufResize writes to it unchecked), and 2.9's leaks the nodes
// it made when the last text node is refused. So the list is made here, as
// they make it, with refusals answered. From 2.11 those functions also mark
// the entity as parsed, in flags that are libxml2's own and that the parser
// reads at the entity's next reference: they are left to make it.

namespace {

struct NodeListFree {
    void operator()(xmlNodePtr nodes) const noexcept { xmlFreeNodeList(nodes); }
};

class ListMaker {
public:
    explicit ListMaker(xmlDoc* doc) noexcept : doc(doc) {}
    ~ListMaker() { xmlFreeNodeList(first); }
    ListMaker(const ListMaker&) = delete;
    ListMaker& operator=(const ListMaker&) = delete;

    void addText(const std::string& content)
    {
        xmlNodePtr const node = xmlNewDocText(doc, nullptr);
        if (node == nullptr)
            throw std::bad_alloc();
        append(node);
        node->content =
            xmlStrndup(reinterpret_cast<const xmlChar*>(content.data()), static_cast<int>(content.size()));
        if (node->content == nullptr)
            throw std::bad_alloc();
    }

    void addReference(const std::string& name)
    {
        xmlNodePtr const node = xmlNewReference(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
        if (node == nullptr)
            throw std::bad_alloc();
        append(node);
    }

    bool empty() const noexcept { return first == nullptr; }

    xmlNodePtr release() noexcept
    {
        xmlNodePtr const nodes = first;
        first = nullptr;
        return nodes;
    }

private:
    // libxml2 links them with xmlAddNextSibling, which would merge two text
    // nodes; a text node is only ever followed by a reference here.
    void append(xmlNodePtr node) noexcept
    {
        if (first == nullptr) {
            first = node;
        } else {
            last->next = node;
            node->prev = last;
        }
        last = node;
    }

    xmlDoc* doc;
    xmlNodePtr first = nullptr;
    xmlNodePtr last = nullptr;
};

int digitValue(xmlChar c, int base) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A character reference from its first digit on, read as libxml2 reads it:
// a character that is no digit makes it 0 and ends it there. (The parser has
// checked every reference that reaches the tree builder.)
int characterValue(const xmlChar*& cur, const xmlChar* end, int base) noexcept
{
    int value = 0;
    for (;;) {
        const xmlChar c = cur < end ? *cur : 0;
        if (c == ';') {
            ++cur;
            return value;
        }
        const int digit = digitValue(c, base);
        if (digit < 0)
            return 0;
        value = value * base + digit;
        ++cur;
    }
}

// Reads a value, or an entity's content, into a node list: text between
// references is one node, a predefined entity's text among it; each other
// reference a node. Entities met are added to `met`.
class NodeListReader {
public:
    NodeListReader(xmlDoc* doc, std::vector<xmlEntityPtr>& met) noexcept : list(doc), doc(doc), met(met) {}

    // An attribute value with nothing in it is one empty text node; an
    // entity's empty content no node.
    xmlNodePtr read(const xmlChar* cur, const xmlChar* end, bool emptyIsText)
    {
        const xmlChar* textFrom = cur;
        while (cur < end && *cur != 0) {
            if (*cur != '&') {
                ++cur;
                continue;
            }
            pending.append(textFrom, cur);
            // Unterminated: libxml2 answers the nodes made so far.
            if (!readReference(cur, end))
                return list.release();
            textFrom = cur;
        }
        pending.append(textFrom, cur);
        if (!pending.empty() || (emptyIsText && list.empty()))
            list.addText(pending);
        return list.release();
    }

private:
    // From the '&' to past the ';'; false for a reference without one.
    bool readReference(const xmlChar*& cur, const xmlChar* end)
    {
        if (end - cur > 2 && cur[1] == '#' && cur[2] == 'x') {
            cur += 3;
            addCharacter(characterValue(cur, end, 16));
            return true;
        }
        if (end - cur > 1 && cur[1] == '#') {
            cur += 2;
            addCharacter(characterValue(cur, end, 10));
            return true;
        }
        const xmlChar* const name = ++cur;
        while (cur < end && *cur != 0 && *cur != ';')
            ++cur;
        if (cur >= end || *cur == 0)
            return false;
        if (cur != name)
            addEntityReference(std::string(name, cur));
        ++cur;
        return true;
    }

    void addCharacter(int character)
    {
        if (character == 0)
            return;
        std::array<xmlChar, 10> encoded{};
        const int length = xmlCopyCharMultiByte(encoded.data(), character);
        pending.append(encoded.data(), encoded.data() + length);
    }

    void addEntityReference(const std::string& name)
    {
        xmlEntityPtr const entity = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
        if (entity != nullptr && entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            pending += text(entity->content);
            return;
        }
        if (!pending.empty())
            list.addText(pending);
        pending.clear();
        list.addReference(name);
        if (entity != nullptr)
            met.push_back(entity);
    }

    ListMaker list;
    xmlDoc* doc;
    std::vector<xmlEntityPtr>& met;
    std::string pending;
};

// Each entity met among the nodes of another, made by the parser at a
// reference in content.
void addReferred(xmlDoc* doc, const xmlEntity& entity, std::vector<xmlEntityPtr>& met)
{
    for (const xmlNode* child = entity.children; child != nullptr; child = child->next) {
        if (child->type != XML_ENTITY_REF_NODE)
            continue;
        xmlEntityPtr const referred = xmlGetDocEntity(doc, child->name);
        if (referred != nullptr && referred->etype != XML_INTERNAL_PREDEFINED_ENTITY)
            met.push_back(referred);
    }
}

} // namespace

// libxml2 makes an entity's nodes in a call of its own, at the reference; they
// are made here once the list that refers to it is made, one entity after
// another, so that no call depth follows the nesting of entities. An entity
// is looked at again where met again: one whose content gives no node stays
// without nodes, as in libxml2.
//
// 2.9 and 2.10 stop at an entity whose nodes are made: the parser made them
// at a reference in content, without those of an entity they refer to that
// a value in the DTD had checked first, and a value read now would miss its
// text (which 2.11 gives). Those are made too, looking at each entity once.
xmlNodePtr valueNodeList(xmlDoc* doc, const xmlChar* value, int length) noexcept
{
    try {
        std::vector<xmlEntityPtr> met;
        std::unordered_set<xmlEntityPtr> lookedAt;
        std::unique_ptr<xmlNode, NodeListFree> nodes(
            NodeListReader(doc, met).read(value, value + length, true));
        for (std::size_t i = 0; i < met.size(); ++i) {
            xmlEntityPtr const entity = met[i];
            if (!lookedAt.insert(entity).second)
                continue;
            if (entity->children != nullptr) {
                addReferred(doc, *entity, met);
                continue;
            }
            const xmlChar* const content = entity->content;
            xmlNodePtr const children =
                content == nullptr
                    ? nullptr
                    : NodeListReader(doc, met).read(content, content + std::strlen(text(content)), false);
            entity->children = children;
            entity->owner = 1;
            for (xmlNodePtr child = children; child != nullptr; child = child->next) {
                child->parent = reinterpret_cast<xmlNodePtr>(entity);
                entity->last = child;
            }
        }
        return nodes.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

#else

xmlNodePtr valueNodeList(xmlDoc* doc, const xmlChar* value, int length) noexcept
{
    return xmlStringLenGetNodeList(doc, value, length);
}

#endif

} // namespace XML
