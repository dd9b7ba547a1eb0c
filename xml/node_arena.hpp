// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_ARENA_HPP
#define XMLDOC_XML_NODE_ARENA_HPP

#include <cstddef>
#include <list>
#include <memory>

namespace XML {

// The memory of the Elements and Attributes that one build (a load, or a
// copy of a libxml2 subtree) makes: slabs taken through operator new one
// after another, each node cut from the next free bytes of the newest. A
// slab holds nodes of one tree only, and goes back as soon as its last node
// has gone and the build has ended: a tree dies whole, on whichever thread
// destroys it, and takes its slabs with it. The largest slabs go back to a
// store that later builds take from first, which keeps no more than the
// latest build took; the others, and those the store has no room for, go
// back to operator delete. Only the store is shared between builds, behind a
// lock taken once a slab.
//
// Nodes in a tree's lists come from here, whatever the lists' deleters say:
// they are destroyed with release(), never with delete. The tree's owner
// (Element's destructor, Document's) makes sure of that.
class NodeArena {
public:
    NodeArena() noexcept = default;
    // The newest slab goes back once its nodes have gone; until then they
    // may outlive the arena.
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    NodeArena(NodeArena&&) = delete;
    NodeArena& operator=(NodeArena&&) = delete;

    // Room for a node of `size` bytes; std::bad_alloc when memory runs out.
    void* allocate(std::size_t size);
    // Gives back the room of a node of `size` bytes whose object is gone.
    static void release(void* node, std::size_t size) noexcept;

    // The head of each slab.
    struct Slab;

private:
    void startSlab(std::size_t needed);
    static void retire(Slab* slab) noexcept;

    Slab* slab = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::size_t nextSlabSize = 0;
    std::size_t taken = 0;
};

// Destroys a node that a NodeArena holds. An Element's destructor destroys
// its descendants through here, each with its lists emptied first, so the
// chain is never more than one call deep.
// NOLINTNEXTLINE(misc-no-recursion)
template <typename Node> void destroyArenaNode(Node* node) noexcept
{
    node->~Node();
    NodeArena::release(node, sizeof(Node));
}

template <typename Node> struct ArenaDelete {
    void operator()(Node* node) const noexcept { destroyArenaNode(node); }
};
template <typename Node> using ArenaNode = std::unique_ptr<Node, ArenaDelete<Node>>;

// Links `node` at the end of a tree's list and answers it; if the list
// cannot grow, the node goes back to its arena.
template <typename Node> Node* appendNode(std::list<std::unique_ptr<Node>>& list, ArenaNode<Node> node)
{
    list.emplace_back();
    list.back().reset(node.release());
    return list.back().get();
}

} // namespace XML

#endif
