// SPDX-License-Identifier: MIT
#include "xml/libxml2_allocator.hpp"

#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>

#include <atomic>
#include <cstddef>
#include <forward_list>
#include <mutex>
#include <new>
#include <utility>

namespace XML {

#if LIBXML_VERSION >= 21300

// From 2.13 on, libxml2 reports each allocation it is refused during a parse
// to the parser context or as the thread's last error, and the library
// reads those: a program's allocator is left as the program set it.
RefusedLibxml2Allocations::RefusedLibxml2Allocations() = default;

RefusedLibxml2Allocations::~RefusedLibxml2Allocations() = default;

bool RefusedLibxml2Allocations::any() const noexcept { return false; }

#else

namespace {

// An allocator libxml2 had when a load put the counting in front of it.
struct Allocator {
    xmlFreeFunc free = nullptr;
    xmlMallocFunc malloc = nullptr;
    xmlMallocFunc mallocAtomic = nullptr;
    xmlReallocFunc realloc = nullptr;
    xmlStrdupFunc strdup = nullptr;
};

bool sameFunctions(const Allocator& one, const Allocator& other) noexcept
{
    return one.free == other.free && one.malloc == other.malloc && one.mallocAtomic == other.mallocAtomic &&
           one.realloc == other.realloc && one.strdup == other.strdup;
}

// The allocators the counting has stood in front of, one for each set of
// functions however often it is set, and never freed: a thread of the
// program's own may still be inside the counting, serving a request from
// one of them, after the last load has put it back.
struct Installs {
    std::mutex mutex;
    unsigned long long loads = 0;
    std::forward_list<Allocator> allocators;
};

Installs& installs()
{
    // Never destroyed: a request may reach the counting after static
    // destruction has begun.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
    static Installs& kept = *new Installs;
    return kept;
}

// The allocator the counting forwards to.
std::atomic<const Allocator*>& forwardedTo() noexcept
{
    static std::atomic<const Allocator*> allocator{nullptr};
    return allocator;
}

unsigned long long& refusedOnThisThread() noexcept
{
    thread_local unsigned long long refused = 0;
    return refused;
}

enum class Request : unsigned { malloc = 1, mallocAtomic = 2, realloc = 4, strdup = 8 };

// xmlMemSetup gives the same function for both kinds of malloc.
unsigned functionOf(const Allocator& allocator, Request request) noexcept
{
    if (request == Request::mallocAtomic && allocator.mallocAtomic == allocator.malloc)
        request = Request::malloc;
    return static_cast<unsigned>(request);
}

// The allocator serving a request on this thread, and its functions that
// are running.
struct Serving {
    const Allocator* allocator = nullptr;
    unsigned running = 0;
};

Serving& servingOnThisThread() noexcept
{
    thread_local Serving serving;
    return serving;
}

// A request made while one is served comes from the allocator serving it
// (libxml2's xmlStrdup asks xmlMallocAtomic for its copy's room) and goes
// straight to it, as it would with libxml2 alone. One that would enter a
// function of it again from within itself is refused: with libxml2 alone
// that never ends, and here it means that the program's functions call the
// counting, which they can have only from xmlMemGet during a load.
class Forwarding {
public:
    explicit Forwarding(Request request) noexcept : outer(servingOnThisThread())
    {
        Serving& serving = servingOnThisThread();
        if (serving.allocator == nullptr)
            serving.allocator = forwardedTo().load(std::memory_order_acquire);
        const unsigned function = functionOf(*serving.allocator, request);
        reentered = (serving.running & function) != 0;
        serving.running |= function;
    }
    ~Forwarding() { servingOnThisThread() = outer; }
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;
    Forwarding(Forwarding&&) = delete;
    Forwarding& operator=(Forwarding&&) = delete;

    template <typename Call>
    auto serve(Call call) const noexcept -> decltype(call(std::declval<const Allocator&>()))
    {
        if (reentered)
            return nullptr;
        return call(*servingOnThisThread().allocator);
    }

private:
    Serving outer;
    bool reentered = false;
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
    return counted(forwarding.serve([size](const Allocator& to) { return to.malloc(size); }), size != 0);
}

void* countingMallocAtomic(std::size_t size)
{
    const Forwarding forwarding(Request::mallocAtomic);
    return counted(forwarding.serve([size](const Allocator& to) { return to.mallocAtomic(size); }),
                   size != 0);
}

void* countingRealloc(void* block, std::size_t size)
{
    const Forwarding forwarding(Request::realloc);
    return counted(forwarding.serve([block, size](const Allocator& to) { return to.realloc(block, size); }),
                   size != 0);
}

char* countingStrdup(const char* text)
{
    const Forwarding forwarding(Request::strdup);
    return counted(forwarding.serve([text](const Allocator& to) { return to.strdup(text); }), true);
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

// The counting's free is the allocator's own: a block libxml2 took through
// the counting may be freed after the load, and one it took before, during.
RefusedLibxml2Allocations::RefusedLibxml2Allocations() : before(refusedOnThisThread())
{
    Installs& kept = installs();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    const Allocator current = libxml2Allocator();
    if (!isCounting(current)) {
        auto known = kept.allocators.begin();
        while (known != kept.allocators.end() && !sameFunctions(*known, current))
            ++known;
        const Allocator& allocator =
            known != kept.allocators.end() ? *known : kept.allocators.emplace_front(current);
        forwardedTo().store(&allocator, std::memory_order_release);
        xmlGcMemSetup(allocator.free, countingMalloc, countingMallocAtomic, countingRealloc, countingStrdup);
    }
    ++kept.loads;
}

// A program that set an allocator of its own during the load keeps it.
RefusedLibxml2Allocations::~RefusedLibxml2Allocations()
{
    Installs& kept = installs();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (--kept.loads != 0 || !isCounting(libxml2Allocator()))
        return;
    const Allocator& allocator = *forwardedTo().load(std::memory_order_relaxed);
    xmlGcMemSetup(allocator.free, allocator.malloc, allocator.mallocAtomic, allocator.realloc,
                  allocator.strdup);
}

bool RefusedLibxml2Allocations::any() const noexcept { return refusedOnThisThread() != before; }

#endif

} // namespace XML
