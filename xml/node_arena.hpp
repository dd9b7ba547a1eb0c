// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_NODE_ARENA_HPP
#define XMLDOC_XML_NODE_ARENA_HPP

#include <cstddef>
#include <memory>
#include <utility>

namespace XML {

// The memory of the Elements and Attributes that one build (a load, or a
// copy of a libxml2 subtree) makes: slabs taken through operator new one
// after another (past 16 MiB, regions of the size of a huge page, mapped
// apart), each node cut from the next free bytes of the newest. A
// slab holds nodes of one tree only, and goes back as soon as its last node
// has gone and the build has ended: a tree dies whole, on whichever thread
// destroys it, and takes its slabs with it. The largest slabs go back to a
// store that later builds take from first, and so do the huge ones; it
// keeps no more than the latest build took; the others, and those the store
// has no room for, go back to operator delete or the system. Only the store is shared between builds, behind a
// lock taken once a slab.
//
// While an arena lives it is its thread's current one, which NodeMemory
// takes from: the nodes of Element's lists and Elements and Attributes made
// with new. Arenas live on the stack, so they end in the order they began.
// Every room starts with the address of its slab, null for a room of
// operator new's, so that release() tells the two apart.
class NodeArena {
public:
    NodeArena() noexcept;
    // The newest slab goes back once its nodes have gone; until then they
    // may outlive the arena.
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    NodeArena(NodeArena&&) = delete;
    NodeArena& operator=(NodeArena&&) = delete;

    // Room for a node of `size` bytes; std::bad_alloc when memory runs out.
    void* allocate(std::size_t size);
    // Gives back the room of a node of `size` bytes whose object is gone,
    // this arena's or another's, or operator new's through NodeMemory.
    static void release(void* node, std::size_t size) noexcept;
    // The arena that NodeMemory takes from on this thread; null outside builds.
    static NodeArena* current() noexcept;

    // The head of each slab.
    struct Slab;

private:
    void startSlab(std::size_t needed);
    static void retire(Slab* slab) noexcept;

    NodeArena* outer;
    Slab* slab = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::size_t nextSlabSize = 0;
    std::size_t taken = 0;
};

// Destroys a node that a NodeArena holds, of a type with no operator delete
// of its own (Element and Attribute go back through theirs).
template <typename Node> void destroyArenaNode(Node* node) noexcept
{
    node->~Node();
    NodeArena::release(node, sizeof(Node));
}

// A node of a tree: Element's and Attribute's operator delete give its room
// back to its arena.
template <typename Node> using ArenaNode = std::unique_ptr<Node>;

// Links `node` at the end of a tree's list and answers it; if the list
// cannot grow, the node goes back to its arena.
template <typename List, typename Node> Node* appendNode(List& list, ArenaNode<Node> node)
{
    list.push_back(std::move(node));
    return list.back().get();
}

} // namespace XML

#endif
