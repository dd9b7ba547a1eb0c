// SPDX-License-Identifier: MIT
// A program's own allocator for libxml2, set with xmlMemSetup after the
// library's first use, is used as libxml2 alone would use it: restored,
// replaced and set again, locking, or set before every load. Each case runs
// in a child process of its own, since it changes libxml2's allocator for
// the whole process and a wrong free aborts.
#include "allocation_budget.hpp"
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

const char* const text = "<r a='1'><c>one</c><c>two &amp; three</c></r>";
const char* const listing = "File: stringstream\nElement r pcdata:\n--Attribute a value:1\n--Element c "
                            "pcdata:one\n--Element c pcdata:two & three\n";

bool failed = false;

void check(bool holds, const std::string& what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what.c_str());
        failed = true;
    }
}

void load() { check(test::listingOfText(text) == listing, "a load gave the wrong tree"); }

[[noreturn]] void endChild() { std::_Exit(failed ? 1 : 0); }

struct Functions {
    xmlFreeFunc free = nullptr;
    xmlMallocFunc malloc = nullptr;
    xmlReallocFunc realloc = nullptr;
    xmlStrdupFunc strdup = nullptr;

    bool operator==(const Functions& other) const
    {
        return free == other.free && malloc == other.malloc && realloc == other.realloc &&
               strdup == other.strdup;
    }
};

Functions current()
{
    Functions now;
    xmlMemGet(&now.free, &now.malloc, &now.realloc, &now.strdup);
    return now;
}

void set(const Functions& functions)
{
    check(xmlMemSetup(functions.free, functions.malloc, functions.realloc, functions.strdup) == 0,
          "xmlMemSetup refused");
}

// What xmlMemGet answered after the library's first use.
Functions saved;

// An allocator of the program's own: each block carries a header that only
// its own free accepts, so a block that reaches another free aborts.
template <int Id> struct Own {
    static constexpr std::size_t header = alignof(std::max_align_t);
    static constexpr int id = Id;
    static inline long long calls = 0;
    static inline long long live = 0;

    static void* malloc(std::size_t size)
    {
        ++calls;
        char* const block = static_cast<char*>(std::malloc(size + header));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &id, sizeof id);
        ++live;
        return block + header;
    }
    static char* start(void* p)
    {
        char* const block = static_cast<char*>(p) - header;
        int owner = 0;
        std::memcpy(&owner, block, sizeof owner);
        if (owner != id) {
            std::fprintf(stderr, "a block not of allocator %d reached its free\n", Id);
            std::abort();
        }
        return block;
    }
    static void free(void* p)
    {
        if (p == nullptr)
            return;
        --live;
        std::free(start(p));
    }
    static void* realloc(void* p, std::size_t size)
    {
        if (p == nullptr)
            return malloc(size);
        ++calls;
        char* const block = static_cast<char*>(std::realloc(start(p), size + header));
        return block == nullptr ? nullptr : block + header;
    }
    static char* strdup(const char* s)
    {
        const std::size_t size = std::strlen(s) + 1;
        char* const copy = static_cast<char*>(malloc(size));
        if (copy != nullptr)
            std::memcpy(copy, s, size);
        return copy;
    }
    static Functions functions() { return {free, malloc, realloc, strdup}; }
};

TEST(ProgramAllocator, SavedFunctionsRestoredAfterOthersServeOnlyTheirOwnLoads)
{
    EXPECT_EXIT(
        {
            load();
            saved = current();
            for (const Functions& own : {Own<1>::functions(), Own<2>::functions(), Own<1>::functions()}) {
                set(own);
                load();
                check(current() == own,
                      "after a load xmlMemGet answers other functions than the program set");
            }
            set(saved);
            const long long calls1 = Own<1>::calls;
            const long long calls2 = Own<2>::calls;
            load();
            load();
            check(calls1 > 0 && calls2 > 0, "an allocator set for a load served none of it");
            check(Own<1>::calls == calls1 && Own<2>::calls == calls2,
                  "an allocator served a load after the saved functions were restored");
            check(Own<1>::live == 0 && Own<2>::live == 0, "a block of an allocator outlived its load");
            endChild();
        },
        testing::ExitedWithCode(0), "");
}

// Holds a plain mutex while the functions xmlMemGet answered serve each
// request: entered again from within itself, it never returns.
struct Locking {
    static inline std::mutex mutex;

    static void* malloc(std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return saved.malloc(size);
    }
    static void free(void* p)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        saved.free(p);
    }
    static void* realloc(void* p, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return saved.realloc(p, size);
    }
    // libxml2's own strdup asks xmlMallocAtomic for the copy, which would be
    // this wrapper's malloc, entered with the lock held: the copy is made here.
    static char* strdup(const char* s)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::size_t size = std::strlen(s) + 1;
        char* const copy = static_cast<char*>(saved.malloc(size));
        if (copy != nullptr)
            std::memcpy(copy, s, size);
        return copy;
    }
};

TEST(ProgramAllocator, AWrapperThatLocksIsNeverEnteredFromWithinItself)
{
    EXPECT_EXIT(
        {
            load();
            saved = current();
            set({Locking::free, Locking::malloc, Locking::realloc, Locking::strdup});
            // Only a guard against waiting for ever: a load takes milliseconds.
            std::packaged_task<void()> task(load);
            std::future<void> loaded = task.get_future();
            std::thread(std::move(task)).detach();
            if (loaded.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                std::fprintf(stderr, "the load never returned\n");
                std::_Exit(2);
            }
            set(saved);
            load();
            endChild();
        },
        testing::ExitedWithCode(0), "");
}

// Counts its calls, and among them the requests libxml2 made of it: those
// not made from within itself.
struct Counting {
    static inline long long calls = 0;
    static inline long long requests = 0;
    static inline thread_local int depth = 0;

    template <typename Serve> static auto serve(Serve serve)
    {
        ++calls;
        if (depth++ == 0)
            ++requests;
        auto result = serve();
        --depth;
        return result;
    }
    static void* malloc(std::size_t size)
    {
        return serve([size] { return saved.malloc(size); });
    }
    static void free(void* p) { saved.free(p); }
    static void* realloc(void* p, std::size_t size)
    {
        return serve([p, size] { return saved.realloc(p, size); });
    }
    // Made here, as Locking::strdup is, so that libxml2 alone calls this
    // wrapper once for each request.
    static char* strdup(const char* s)
    {
        return serve([s] {
            const std::size_t size = std::strlen(s) + 1;
            char* const copy = static_cast<char*>(saved.malloc(size));
            if (copy != nullptr)
                std::memcpy(copy, s, size);
            return copy;
        });
    }
};

TEST(ProgramAllocator, AWrapperSetBeforeEachLoadRunsOncePerRequest)
{
    for (const int times : {1, 10, 1000}) {
        SCOPED_TRACE("set " + std::to_string(times) + " times");
        EXPECT_EXIT(
            {
                load();
                saved = current();
                long long keptAfterTheFirst = 0;
                for (int i = 0; i < times; ++i) {
                    set({Counting::free, Counting::malloc, Counting::realloc, Counting::strdup});
                    load();
                    if (i == 0)
                        keptAfterTheFirst = test::operatorNewBudget.live;
                }
                const long long kept = test::operatorNewBudget.live;
                check(kept == keptAfterTheFirst, "the library keeps " +
                                                     std::to_string(kept - keptAfterTheFirst) +
                                                     " blocks more than after the first load");
                Counting::calls = 0;
                Counting::requests = 0;
                set({Counting::free, Counting::malloc, Counting::realloc, Counting::strdup});
                load();
                check(Counting::requests > 0, "the wrapper served no request");
                check(Counting::calls == Counting::requests,
                      std::to_string(Counting::calls) + " calls of the wrapper for " +
                          std::to_string(Counting::requests) + " requests");
                set(saved);
                endChild();
            },
            testing::ExitedWithCode(0), "");
    }
}

Functions answeredDuringALoad;

void keepWhatXmlMemGetAnswers(void*, const char*, ...) { answeredDuringALoad = current(); }

// Before 2.13 what xmlMemGet answers during a load is the library's
// counting, which a program's functions that call it would enter again from
// within itself, endlessly: the request is refused instead.
TEST(ProgramAllocator, AWrapperAroundWhatXmlMemGetAnsweredDuringALoadNeverEntersItself)
{
    EXPECT_EXIT(
        {
            load();
            xmlSetGenericErrorFunc(nullptr, keepWhatXmlMemGetAnswers);
            check(test::loadError(test::streamOf("<r>")) == test::parsingFailed,
                  "an unclosed element loaded");
            xmlSetGenericErrorFunc(nullptr, nullptr);
            check(answeredDuringALoad.malloc != nullptr, "the load said nothing");
            saved = answeredDuringALoad;
            set({Counting::free, Counting::malloc, Counting::realloc, Counting::strdup});
            bool outOfMemory = false;
            try {
                load();
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            check(outOfMemory == !test::libxml2::reportsEveryRefusedAllocation,
                  outOfMemory ? "the load ran out of memory" : "the load did not run out of memory");
            check(Counting::calls == Counting::requests,
                  std::to_string(Counting::calls) + " calls of the wrapper for " +
                      std::to_string(Counting::requests) + " requests");
            endChild();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
