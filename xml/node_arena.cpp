// SPDX-License-Identifier: MIT
#include "xml/node_arena.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer the room of a node is poisoned from its release on,
// and every node is followed by poisoned bytes, so that a use of a destroyed
// node, or a write past a node, is reported as it would be for memory of its
// own; a leaked tree leaks its slabs, which nothing else points to.
#if defined(__SANITIZE_ADDRESS__)
#define XMLDOC_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XMLDOC_ARENA_POISONS 1
#endif
#endif

#if defined(XMLDOC_ARENA_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace XML {

namespace {

#if defined(XMLDOC_ARENA_POISONS)
void poison(const void* address, std::size_t size) noexcept { __asan_poison_memory_region(address, size); }
void unpoison(const void* address, std::size_t size) noexcept
{
    __asan_unpoison_memory_region(address, size);
}
#else
void poison(const void* /*address*/, std::size_t /*size*/) noexcept {}
void unpoison(const void* /*address*/, std::size_t /*size*/) noexcept {}
#endif

// A build's first slab is small, so that a small document costs little, and
// each next one twice the last up to a size below 64 KiB: glibc's malloc,
// freeing a chunk of 64 KiB or more, consolidates every small chunk freed
// before it, and a previous document's freed chunks waiting to be reused
// would be given back to the system.
constexpr std::size_t firstSlabSize = 2048;
constexpr std::size_t largestSlabSize = 32768;

// Every node starts with the address of its slab.
constexpr std::size_t prefixSize = sizeof(void*);
#if defined(XMLDOC_ARENA_POISONS)
constexpr std::size_t redZone = 16;
#else
constexpr std::size_t redZone = 0;
#endif

// glibc's malloc gives back to the system only the free memory at the top
// of its heap, and a tree's chunks are spread through it: once a large tree
// is destroyed, a long-running program would keep its memory for good. So
// the first build much smaller than a large one, once the large tree is
// gone, has malloc_trim give back the free pages; a program that loads
// documents of one size never trims.
constexpr std::size_t largeBuild = std::size_t{64} << 20;
std::atomic<std::size_t>& lastLargeBuild() noexcept
{
    static std::atomic<std::size_t> size{0};
    return size;
}

// The bytes of the slabs that trees hold, on any thread.
std::atomic<std::size_t>& liveSlabBytes() noexcept
{
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

// While as many bytes of slabs live as the large build took, the large tree
// may be one of them, and a trim would give back none of its memory.
void trimAfterALargeBuild(std::size_t built) noexcept
{
    if (built >= largeBuild) {
        lastLargeBuild().store(built, std::memory_order_relaxed);
        return;
    }
    const std::size_t large = lastLargeBuild().load(std::memory_order_relaxed);
    if (large == 0 || built > large / 8 || liveSlabBytes().load(std::memory_order_relaxed) >= large ||
        lastLargeBuild().exchange(0, std::memory_order_relaxed) == 0)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

struct NodeArena::Slab {
    std::size_t size;
    std::size_t live;
    bool filling;
    Slab* nextKept;
};

namespace {

constexpr std::size_t headerSize = (sizeof(NodeArena::Slab) + alignof(std::max_align_t) - 1) /
                                   alignof(std::max_align_t) * alignof(std::max_align_t);

constexpr std::size_t roomFor(std::size_t size) noexcept
{
    return (prefixSize + size + redZone + alignof(void*) - 1) / alignof(void*) * alignof(void*);
}

// The largest slabs of destroyed trees, kept for the next builds, on any
// thread. Given back to malloc, a destroyed tree's slabs would merge into
// chunks of 64 KiB and more, and glibc, freeing those, gives the top of its
// heap back to the system: every tree of a program that loads documents one
// after another would fault all its memory in afresh. At most as many bytes
// are kept as the latest build took, so that a build much smaller than the
// one before gives the rest back.
struct KeptSlabs {
    std::mutex mutex;
    NodeArena::Slab* first = nullptr;
    std::size_t bytes = 0;
    std::size_t limit = 0;
};

KeptSlabs& keptSlabs() noexcept
{
    static KeptSlabs kept;
    return kept;
}

NodeArena::Slab* takeKeptSlab() noexcept
{
    KeptSlabs& kept = keptSlabs();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    NodeArena::Slab* const slab = kept.first;
    if (slab != nullptr) {
        kept.first = slab->nextKept;
        kept.bytes -= slab->size;
    }
    return slab;
}

void freeSlab(NodeArena::Slab* slab) noexcept
{
    unpoison(slab, slab->size);
    ::operator delete(slab);
}

// The room after the head stays poisoned while the slab is kept.
void keepOrFree(NodeArena::Slab* slab) noexcept
{
    liveSlabBytes().fetch_sub(slab->size, std::memory_order_relaxed);
    if (slab->size == largestSlabSize) {
        KeptSlabs& kept = keptSlabs();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.bytes + slab->size <= kept.limit) {
            slab->nextKept = kept.first;
            kept.first = slab;
            kept.bytes += slab->size;
            return;
        }
    }
    freeSlab(slab);
}

void keepAtMost(std::size_t limit) noexcept
{
    NodeArena::Slab* extra = nullptr;
    {
        KeptSlabs& kept = keptSlabs();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        kept.limit = limit;
        while (kept.bytes > limit) {
            NodeArena::Slab* const slab = kept.first;
            kept.first = slab->nextKept;
            kept.bytes -= slab->size;
            slab->nextKept = extra;
            extra = slab;
        }
    }
    while (extra != nullptr) {
        NodeArena::Slab* const slab = extra;
        extra = slab->nextKept;
        freeSlab(slab);
    }
}

} // namespace

NodeArena::~NodeArena()
{
    if (slab != nullptr)
        retire(slab);
    keepAtMost(taken);
    trimAfterALargeBuild(taken);
}

void* NodeArena::allocate(std::size_t size)
{
    const std::size_t room = roomFor(size);
    if (static_cast<std::size_t>(end - next) < room)
        startSlab(room);
    char* const at = next;
    next += room;
    unpoison(at, prefixSize + size);
    *reinterpret_cast<Slab**>(at) = slab;
    ++slab->live;
    return at + prefixSize;
}

void NodeArena::release(void* node, std::size_t size) noexcept
{
    char* const at = static_cast<char*>(node) - prefixSize;
    Slab* const owner = *reinterpret_cast<Slab**>(at);
    poison(at, prefixSize + size);
    static_cast<void>(size);
    if (--owner->live == 0 && !owner->filling)
        keepOrFree(owner);
}

void NodeArena::startSlab(std::size_t needed)
{
    if (nextSlabSize == 0)
        nextSlabSize = firstSlabSize;
    std::size_t size = std::max(nextSlabSize, headerSize + needed);
    void* memory = nullptr;
    if (size <= largestSlabSize) {
        memory = takeKeptSlab();
        if (memory != nullptr)
            size = largestSlabSize;
    }
    if (memory == nullptr)
        memory = ::operator new(size);
    taken += size;
    liveSlabBytes().fetch_add(size, std::memory_order_relaxed);
    if (slab != nullptr)
        retire(slab);
    slab = static_cast<Slab*>(memory);
    *slab = Slab{size, 0, true, nullptr};
    next = static_cast<char*>(memory) + headerSize;
    end = static_cast<char*>(memory) + size;
    poison(next, static_cast<std::size_t>(end - next));
    nextSlabSize = std::min(2 * nextSlabSize, largestSlabSize);
}

void NodeArena::retire(Slab* slab) noexcept
{
    slab->filling = false;
    if (slab->live == 0)
        keepOrFree(slab);
}

} // namespace XML
