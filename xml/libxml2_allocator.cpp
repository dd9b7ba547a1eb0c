// SPDX-License-Identifier: MIT
#include "xml/libxml2_allocator.hpp"

#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace XML {

#if LIBXML_VERSION >= 21300

// From 2.13 on, libxml2 reports each allocation it is refused during a parse
// to the parser context or as the thread's last error, and the library
// reads those: a program's allocator is left as the program set it.
void countRefusedLibxml2Allocations() {}

RefusedLibxml2Allocations::RefusedLibxml2Allocations() : before(0) {}

bool RefusedLibxml2Allocations::any() const noexcept { return false; }

#else

namespace {

// An allocator libxml2 had when the counting was put in front of it, and the
// one it had the time before. Never freed: libxml2 may hand any block it
// took from one back to its free function for as long as the program runs.
struct Allocator {
    xmlFreeFunc free = nullptr;
    xmlMallocFunc malloc = nullptr;
    xmlMallocFunc mallocAtomic = nullptr;
    xmlReallocFunc realloc = nullptr;
    xmlStrdupFunc strdup = nullptr;
    const Allocator* before = nullptr;
};

// The allocator the counting was last put in front of.
std::atomic<const Allocator*>& latest() noexcept
{
    static std::atomic<const Allocator*> allocator{nullptr};
    return allocator;
}

unsigned long long& refusedOnThisThread() noexcept
{
    thread_local unsigned long long refused = 0;
    return refused;
}

enum class Request { malloc, mallocAtomic, realloc, strdup };

// The allocator serving a request on this thread, and the kind of request.
struct Serving {
    const Allocator* allocator = nullptr;
    Request request = Request::malloc;
};

Serving& servingOnThisThread() noexcept
{
    thread_local Serving serving;
    return serving;
}

// A request made while one is served comes from the allocator serving it.
// One of the same kind is that allocator handing the request on to the
// counting functions that xmlMemGet answered it, which stood in front of the
// allocator before it; one of another kind is its own (libxml2's xmlStrdup
// asks xmlMallocAtomic for the copy's room), which it serves itself.
class Forwarding {
public:
    explicit Forwarding(Request request) noexcept : outer(servingOnThisThread())
    {
        const Allocator* allocator = outer.allocator;
        if (allocator == nullptr)
            allocator = latest().load(std::memory_order_acquire);
        else if (request == outer.request && allocator->before != nullptr)
            allocator = allocator->before;
        servingOnThisThread() = {allocator, request};
    }
    ~Forwarding() { servingOnThisThread() = outer; }
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;
    Forwarding(Forwarding&&) = delete;
    Forwarding& operator=(Forwarding&&) = delete;

    static const Allocator& to() noexcept { return *servingOnThisThread().allocator; }

private:
    Serving outer;
};

// A request for no bytes may be answered with no block.
template <typename Block> Block* counted(Block* block, bool requestedBytes) noexcept
{
    if (block == nullptr && requestedBytes)
        ++refusedOnThisThread();
    return block;
}

void* countingMalloc(std::size_t size)
{
    const Forwarding forwarding(Request::malloc);
    return counted(Forwarding::to().malloc(size), size != 0);
}

void* countingMallocAtomic(std::size_t size)
{
    const Forwarding forwarding(Request::mallocAtomic);
    return counted(Forwarding::to().mallocAtomic(size), size != 0);
}

void* countingRealloc(void* block, std::size_t size)
{
    const Forwarding forwarding(Request::realloc);
    return counted(Forwarding::to().realloc(block, size), size != 0);
}

char* countingStrdup(const char* text)
{
    const Forwarding forwarding(Request::strdup);
    return counted(Forwarding::to().strdup(text), true);
}

Allocator libxml2Allocator() noexcept
{
    Allocator current;
    xmlGcMemGet(&current.free, &current.malloc, &current.mallocAtomic, &current.realloc, &current.strdup);
    return current;
}

bool isCounting(const Allocator& allocator) noexcept
{
    return allocator.mallocAtomic == countingMallocAtomic && allocator.malloc == countingMalloc &&
           allocator.realloc == countingRealloc && allocator.strdup == countingStrdup;
}

} // namespace

void countRefusedLibxml2Allocations()
{
    if (isCounting(libxml2Allocator()))
        return;
    static std::mutex putting;
    const std::lock_guard<std::mutex> lock(putting);
    Allocator current = libxml2Allocator();
    if (isCounting(current))
        return;
    current.before = latest().load(std::memory_order_relaxed);
    const Allocator* const given = new Allocator(current);
    latest().store(given, std::memory_order_release);
    xmlGcMemSetup(given->free, countingMalloc, countingMallocAtomic, countingRealloc, countingStrdup);
}

RefusedLibxml2Allocations::RefusedLibxml2Allocations() : before(refusedOnThisThread())
{
    countRefusedLibxml2Allocations();
}

bool RefusedLibxml2Allocations::any() const noexcept { return refusedOnThisThread() != before; }

#endif

} // namespace XML
