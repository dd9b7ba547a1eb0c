// SPDX-License-Identifier: MIT
#include "xml/libxml2_allocator.hpp"

#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>

#include <cstddef>

namespace XML {

namespace {

struct Allocator {
    xmlFreeFunc free = nullptr;
    xmlMallocFunc malloc = nullptr;
    xmlMallocFunc mallocAtomic = nullptr;
    xmlReallocFunc realloc = nullptr;
    xmlStrdupFunc strdup = nullptr;
};

// The allocator libxml2 had when the counting was put in front of it.
const Allocator& given() noexcept
{
    static const Allocator allocator = [] {
        Allocator current;
#if LIBXML_VERSION < 21500
        xmlGcMemGet(&current.free, &current.malloc, &current.mallocAtomic, &current.realloc, &current.strdup);
#else
        xmlMemGet(&current.free, &current.malloc, &current.realloc, &current.strdup);
        current.mallocAtomic = current.malloc;
#endif
        return current;
    }();
    return allocator;
}

unsigned long long& refusedOnThisThread() noexcept
{
    thread_local unsigned long long refused = 0;
    return refused;
}

// A request for no bytes may be answered with no block.
template <typename Block> Block* counted(Block* block, bool requestedBytes) noexcept
{
    if (block == nullptr && requestedBytes)
        ++refusedOnThisThread();
    return block;
}

void* countingMalloc(std::size_t size) { return counted(given().malloc(size), size != 0); }
#if LIBXML_VERSION < 21500
void* countingMallocAtomic(std::size_t size) { return counted(given().mallocAtomic(size), size != 0); }
#endif
void* countingRealloc(void* block, std::size_t size)
{
    return counted(given().realloc(block, size), size != 0);
}
char* countingStrdup(const char* text) { return counted(given().strdup(text), true); }

} // namespace

void countRefusedLibxml2Allocations() noexcept
{
#if LIBXML_VERSION < 21500
    xmlGcMemSetup(given().free, countingMalloc, countingMallocAtomic, countingRealloc, countingStrdup);
#else
    // libxml2 2.15 allocates nothing through xmlMallocAtomic, which
    // xmlMemSetup sets to the same function as xmlMalloc.
    xmlMemSetup(given().free, countingMalloc, countingRealloc, countingStrdup);
#endif
}

RefusedLibxml2Allocations::RefusedLibxml2Allocations() noexcept : before(refusedOnThisThread()) {}

bool RefusedLibxml2Allocations::any() const noexcept { return refusedOnThisThread() != before; }

} // namespace XML
