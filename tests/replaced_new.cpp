// SPDX-License-Identifier: MIT
// The global allocation functions that the allocation test replaces, counted
// and failing on request. They live in a file of their own: where a caller
// could inline operator delete, g++ would see memory from operator new handed
// to free() and warn of a mismatch, not knowing that this operator new took
// it from malloc().
#include "allocation_budget.hpp"

#include <cstdlib>
#include <new>

test::Budget test::operatorNewBudget;

// libstdc++'s array, nothrow and sized forms all end up here; the sanitizers'
// runtime has forms of its own, so each is replaced below.
void* operator new(std::size_t size)
{
    if (test::operatorNewBudget.refuseNext())
        throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    ++test::operatorNewBudget.live;
    return p;
}

void operator delete(void* p) noexcept
{
    if (p != nullptr)
        --test::operatorNewBudget.live;
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
