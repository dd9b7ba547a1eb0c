// SPDX-License-Identifier: MIT
#include "xml/node_arena.hpp"
#include "xml/xml.hpp"

#include <cstddef>
#include <new>

namespace XML {

namespace {

// As NodeArena's rooms do, a room of operator new's starts with its slab's
// address: null.
constexpr std::size_t prefixSize = sizeof(void*);

} // namespace

void* NodeMemory::allocate(std::size_t size)
{
    if (NodeArena* const arena = NodeArena::current())
        return arena->allocate(size);
    if (size > static_cast<std::size_t>(-1) - prefixSize)
        throw std::bad_alloc();
    void** const at = static_cast<void**>(::operator new(prefixSize + size));
    *at = nullptr;
    return at + 1;
}

void NodeMemory::release(void* memory, std::size_t size) noexcept { NodeArena::release(memory, size); }

} // namespace XML
