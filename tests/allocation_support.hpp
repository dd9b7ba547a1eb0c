// SPDX-License-Identifier: MIT
// The allocator allocation_test.cpp gives libxml2, which fails on request and
// keeps every block it hands out, and the recognisers of libxml2's own leaks
// among what a run leaves behind. Included by allocation_test.cpp alone: it
// defines the allocator's state.
#ifndef XMLDOC_TESTS_ALLOCATION_SUPPORT_HPP
#define XMLDOC_TESTS_ALLOCATION_SUPPORT_HPP

#include "allocation_budget.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using test::Budget;

Budget& ours = test::operatorNewBudget;
Budget libxml;

// Each of libxml2's blocks is kept in a list, newest first, so that what a
// run leaves behind can be looked at: a leak of libxml2's own is told by
// what leaks, wherever in the run it shows.
struct alignas(std::max_align_t) Block {
    Block* older;
    Block* newer;
    std::size_t size;
    long long serial;
};

Block* newestBlock = nullptr;
long long blocksMade = 0;
std::mutex blocksInUse;

// A thread that has every request refused, beside others that load.
thread_local bool refusingEveryRequest = false;

void* track(Block* block, std::size_t size, long long serial)
{
    const std::lock_guard<std::mutex> lock(blocksInUse);
    block->size = size;
    block->serial = serial;
    block->older = newestBlock;
    block->newer = nullptr;
    if (newestBlock != nullptr)
        newestBlock->newer = block;
    newestBlock = block;
    ++libxml.live;
    return block + 1;
}

Block* untrack(void* p)
{
    const std::lock_guard<std::mutex> lock(blocksInUse);
    Block* const block = static_cast<Block*>(p) - 1;
    if (block->older != nullptr)
        block->older->newer = block->newer;
    if (block->newer != nullptr)
        block->newer->older = block->older;
    else
        newestBlock = block->older;
    --libxml.live;
    return block;
}

long long nextSerial()
{
    const std::lock_guard<std::mutex> lock(blocksInUse);
    return ++blocksMade;
}

void* countedMalloc(std::size_t size)
{
    if (refusingEveryRequest || libxml.refuseNext())
        return nullptr;
    auto* const block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    return block != nullptr ? track(block, size, nextSerial()) : nullptr;
}

void* countedRealloc(void* old, std::size_t size)
{
    if (refusingEveryRequest || libxml.refuseNext())
        return nullptr;
    if (old == nullptr) {
        auto* const block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        return block != nullptr ? track(block, size, nextSerial()) : nullptr;
    }
    Block* const block = untrack(old);
    const Block was = *block;
    auto* const moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
    if (moved == nullptr) {
        track(block, was.size, was.serial);
        return nullptr;
    }
    return track(moved, size, was.serial);
}

void countedFree(void* p)
{
    if (p != nullptr)
        std::free(untrack(p));
}

char* countedStrdup(const char* s)
{
    const std::size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(countedMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, s, size);
    return copy;
}

// The blocks of libxml2's that a run left allocated.
struct Leaked {
    static constexpr int room = 16;
    const Block* blocks[room];
    int count = 0;
    long long bytes = 0;
};

// Blocks that do not fit the room are counted, not kept: no leak of
// libxml2's own is that large.
Leaked leakedSince(long long serial)
{
    Leaked leaked;
    for (const Block* block = newestBlock; block != nullptr; block = block->older) {
        if (block->serial <= serial)
            continue;
        if (leaked.count < Leaked::room)
            leaked.blocks[leaked.count] = block;
        ++leaked.count;
        leaked.bytes += static_cast<long long>(block->size);
    }
    return leaked;
}

const void* contentOf(const Block* block) { return block + 1; }

bool isString(const Block* block, const char* text)
{
    return block->size == std::strlen(text) + 1 &&
           std::strcmp(static_cast<const char*>(contentOf(block)), text) == 0;
}

// The prefix and the local name of the element p:s.
bool namesSplitFromPS(const Leaked& leaked)
{
    return leaked.count == 2 && ((isString(leaked.blocks[0], "p") && isString(leaked.blocks[1], "s")) ||
                                 (isString(leaked.blocks[0], "s") && isString(leaked.blocks[1], "p")));
}

// Where libxml2 2.9.14 itself leaks, whatever its caller does (see
// docs/reliability.md; 2.15 leaks at none), told by what it leaks: the
// request it shows at moves, since libxml2 seeds its dictionary from the
// time and asks for memory in another order when its hashes collide. The
// leaked blocks are freed, so that AddressSanitizer's leak check passes.
struct Libxml2Leak {
    const char* sample;
    bool (*recognise)(const Leaked&);
    const char* why;
};

const Libxml2Leak libxml2Leaks[] = {
    {"an attribute declared for a prefixed element", namesSplitFromPS,
     "xmlGetDtdElementDesc2 leaks the names it split from the element's when it gets no declaration for "
     "it"},
    {"an entity's element with an undeclared prefix",
     [](const Leaked& leaked) { return leaked.count == 1 && isString(leaked.blocks[0], "p:b"); },
     "xmlSAX2StartElementNs leaks the name it built for the element when its node cannot be made"},
};

} // namespace

#endif
