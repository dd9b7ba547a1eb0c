// SPDX-License-Identifier: MIT
#include "xml/node_arena.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>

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

// glibc's malloc, freeing a chunk of 64 KiB or more, consolidates every small
// chunk freed before it and gives the top of its heap back to the system,
// and it gives back only free memory at the top. While a long-running
// program's previous document waits in freed chunks to be reused, such a
// free would have the next tree fault all its memory in afresh; and once a
// large tree is gone, its chunks spread through the heap would be kept for
// good. So the library frees no chunk of 64 KiB or more while small ones
// wait to be reused: slabs stay below that size, the largest of destroyed
// trees are kept for the next builds, a large buffer is freed before the
// small nodes or once the next tree has taken them; and the first build much
// smaller than a large one has malloc_trim give the free pages back. This is
// the one place that says so; the others point here.

// A build's first slab is small, so that a small document costs little, and
// each next one twice the last up to a size below 64 KiB.
constexpr std::size_t firstSlabSize = 2048;
constexpr std::size_t largestSlabSize = 32768;

// Once a build has taken this much, its next slabs are whole regions of
// the size of a huge page, each aligned to it and marked for transparent
// huge pages: a large tree then faults in one page where it faulted in 512.
// The last region is faulted in whole however little of it the tree uses,
// so a smaller tree keeps the small pages that fit it: from 4 MiB on,
// freedesktop.org.xml's tree (10 MiB of slabs) peaked 1.6 MiB higher.
// Where the kernel refuses a region or its advice, nothing changes.
constexpr std::size_t hugeSlabSize = std::size_t{2} << 20;
constexpr std::size_t hugeSlabsAfter = std::size_t{16} << 20;

// Every node starts with the address of its slab.
constexpr std::size_t prefixSize = sizeof(void*);
#if defined(XMLDOC_ARENA_POISONS)
constexpr std::size_t redZone = 16;
#else
constexpr std::size_t redZone = 0;
#endif

// The first build much smaller than a large one, once the large tree is
// gone, trims (see glibc's malloc above); a program that loads documents of
// one size never trims.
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
    bool mapped;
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
// thread: given back to malloc, they would merge into chunks of 64 KiB and
// more (see glibc's malloc above). At most as many bytes are kept as the
// latest build took, so that a build much smaller than the one before gives
// the rest back.
struct KeptSlabs {
    std::mutex mutex;
    NodeArena::Slab* largest = nullptr;
    NodeArena::Slab* huge = nullptr;
    std::size_t bytes = 0;
    std::size_t limit = 0;
};

KeptSlabs& keptSlabs() noexcept
{
    static KeptSlabs kept;
    return kept;
}

NodeArena::Slab*& keptOfKind(KeptSlabs& kept, bool huge) noexcept { return huge ? kept.huge : kept.largest; }

NodeArena::Slab* takeKeptSlab(bool huge) noexcept
{
    KeptSlabs& kept = keptSlabs();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    NodeArena::Slab*& first = keptOfKind(kept, huge);
    NodeArena::Slab* const slab = first;
    if (slab != nullptr) {
        first = slab->nextKept;
        kept.bytes -= slab->size;
    }
    return slab;
}

void* mapHugeSlab() noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Twice the size, so that an aligned region lies inside; the rest goes back.
    void* const mapped = ::mmap(nullptr, 2 * hugeSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const std::size_t before =
        (hugeSlabSize - reinterpret_cast<std::uintptr_t>(mapped) % hugeSlabSize) % hugeSlabSize;
    char* const aligned = static_cast<char*>(mapped) + before;
    if (before > 0)
        ::munmap(mapped, before);
    if (const std::size_t after = hugeSlabSize - before; after > 0)
        ::munmap(aligned + hugeSlabSize, after);
    ::madvise(aligned, hugeSlabSize, MADV_HUGEPAGE);
    return aligned;
#else
    return nullptr;
#endif
}

void freeSlab(NodeArena::Slab* slab) noexcept
{
    unpoison(slab, slab->size);
#if defined(__linux__)
    if (slab->mapped) {
        ::munmap(slab, slab->size);
        return;
    }
#endif
    ::operator delete(slab);
}

// The room after the head stays poisoned while the slab is kept.
void keepOrFree(NodeArena::Slab* slab) noexcept
{
    liveSlabBytes().fetch_sub(slab->size, std::memory_order_relaxed);
    if (slab->size == largestSlabSize || slab->mapped) {
        KeptSlabs& kept = keptSlabs();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.bytes + slab->size <= kept.limit) {
            NodeArena::Slab*& first = keptOfKind(kept, slab->mapped);
            slab->nextKept = first;
            first = slab;
            kept.bytes += slab->size;
            return;
        }
    }
    freeSlab(slab);
}

// Small slabs go first: a build that needs as much again takes the huge ones.
void keepAtMost(std::size_t limit) noexcept
{
    NodeArena::Slab* extra = nullptr;
    {
        KeptSlabs& kept = keptSlabs();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        kept.limit = limit;
        while (kept.bytes > limit) {
            NodeArena::Slab*& first = keptOfKind(kept, kept.largest == nullptr);
            NodeArena::Slab* const slab = first;
            first = slab->nextKept;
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

namespace {

// Its initialiser is a constant, so the library reads it without a guard.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the thread's arena, set by its life
thread_local NodeArena* currentArena = nullptr;

} // namespace

NodeArena::NodeArena() noexcept : outer(currentArena) { currentArena = this; }

NodeArena* NodeArena::current() noexcept { return currentArena; }

NodeArena::~NodeArena()
{
    currentArena = outer;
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
    if (owner == nullptr) {
        ::operator delete(at);
        return;
    }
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
    // Kept slabs first, whose pages are in already.
    const bool huge = taken >= hugeSlabsAfter && headerSize + needed <= hugeSlabSize;
    void* memory = huge ? takeKeptSlab(true) : nullptr;
    bool mapped = memory != nullptr;
    if (memory == nullptr && size <= largestSlabSize) {
        memory = takeKeptSlab(false);
        if (memory != nullptr)
            size = largestSlabSize;
    }
    if (memory == nullptr && huge) {
        memory = mapHugeSlab();
        mapped = memory != nullptr;
    }
    if (mapped)
        size = hugeSlabSize;
    if (memory == nullptr)
        memory = ::operator new(size);
    taken += size;
    liveSlabBytes().fetch_add(size, std::memory_order_relaxed);
    if (slab != nullptr)
        retire(slab);
    slab = static_cast<Slab*>(memory);
    *slab = Slab{size, 0, true, mapped, nullptr};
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
