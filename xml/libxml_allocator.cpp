// SPDX-License-Identifier: MIT
#include "xml/libxml_allocator.hpp"

#include <libxml/xmlmemory.h>

#include <cstddef>

namespace XML {

namespace {

// Puts counting functions in front of the allocator libxml2 was given, so that a refused request
// can be noticed even if libxml2 does not report it. Each passes its request on and adds to the
// thread's count when no block comes back; a RefusedLibxml2Allocations compares that count with
// its value at construction.
xmlMallocFunc givenMalloc = nullptr;
xmlMallocFunc givenMallocAtomic = nullptr;
xmlReallocFunc givenRealloc = nullptr;
xmlStrdupFunc givenStrdup = nullptr;

thread_local unsigned long long refusedOnThisThread = 0;

// A request for no bytes may be answered with no block.
template <typename Block> Block* counted(Block* block, bool requestedBytes) noexcept
{
    if (block == nullptr && requestedBytes)
        ++refusedOnThisThread;
    return block;
}

void* countingMalloc(std::size_t size) { return counted(givenMalloc(size), size != 0); }
void* countingMallocAtomic(std::size_t size) { return counted(givenMallocAtomic(size), size != 0); }
void* countingRealloc(void* block, std::size_t size) { return counted(givenRealloc(block, size), size != 0); }
char* countingStrdup(const char* text) { return counted(givenStrdup(text), true); }

} // namespace

void countRefusedLibxml2Allocations() noexcept
{
    // To be called once: a second call would fetch the counting functions as the given ones, and
    // they would call themselves.
    xmlFreeFunc givenFree = nullptr;
    xmlGcMemGet(&givenFree, &givenMalloc, &givenMallocAtomic, &givenRealloc, &givenStrdup);
    xmlGcMemSetup(givenFree, countingMalloc, countingMallocAtomic, countingRealloc, countingStrdup);
}

// The count is never reset, so these objects may nest.
RefusedLibxml2Allocations::RefusedLibxml2Allocations() noexcept : before(refusedOnThisThread) {}

bool RefusedLibxml2Allocations::any() const noexcept { return refusedOnThisThread != before; }

} // namespace XML
