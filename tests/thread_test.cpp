// SPDX-License-Identifier: MIT
// Documents loaded, listed, queried and destroyed on many threads at once.
// Run under ThreadSanitizer (XMLDOC_SANITIZE_THREAD) this checks that the
// library's one-time set-up of libxml2 and everything after it are race-free.
#include "support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Both counts also size the slots in the second test: 8 threads of 25 rounds each make 200
// documents.
const int threadCount = 8;
const int rounds = 25;

// The listing holds the entity decoded, "two & more", and leaves out the "File:" line, because
// that differs between a stream and a file and each comparison puts its own in front.
const char* const sharedText = "<shared a='1'><item>one</item><item>two &amp; more</item></shared>";
const char* const sharedListing = "Element shared pcdata:\n--Attribute a value:1\n"
                                  "--Element item pcdata:one\n--Element item pcdata:two & more\n";

// The thread and round go into both the attribute and the child's text, so thread 3 in round 4
// loads "<own t='3.4'><sub>3.4</sub></own>". No two loads within a test's round share a text
// across threads, so data leaking from one thread's tree into another's shows in the listing.
std::string ownText(int thread, int round)
{
    const std::string n = std::to_string(thread) + "." + std::to_string(round);
    return "<own t='" + n + "'><sub>" + n + "</sub></own>";
}

// Must be kept in step with ownText: the same "3.4" is expected in both places.
std::string ownListing(int thread, int round)
{
    const std::string n = std::to_string(thread) + "." + std::to_string(round);
    return "Element own pcdata:\n--Attribute t value:" + n + "\n--Element sub pcdata:" + n + "\n";
}

// Each thread works on its own documents, on the same file and text as the
// others, and reads one Document shared by all; nothing touches libxml2
// before the threads are let go together.
TEST(Threads, SeparateDocumentsOnEightThreadsAtOnce)
{
    const test::TempFile file("thread_test.xml", sharedText);
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    // One slot per thread, sized before any thread starts: each thread writes its own string
    // alone, and the main thread reads them after the joins, so no lock is needed.
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // `t` is copied because the loop goes on changing it while the threads run; the rest is
        // captured by reference and outlives them, being joined below.
        threads.emplace_back([&, t] {
            std::string& failure = failures[static_cast<std::size_t>(t)];
            ++ready;
            while (!go)
                std::this_thread::yield();
            // Stops after the first round that fails, so the slot keeps that round's failure.
            for (int round = 0; round < rounds && failure.empty(); ++round) {
                if (test::listingOfText(ownText(t, round)) != "File: stringstream\n" + ownListing(t, round))
                    failure = "own document";
                else if (test::listingOfText(sharedText) !=
                         std::string("File: stringstream\n") + sharedListing)
                    failure = "shared text";
                else if (test::listingOf(XML::Document(file.path())) !=
                         "File: " + file.path() + "\n" + sharedListing)
                    failure = "shared file";
                else if (test::loadError(test::streamOf("<broken>")) != test::parsingFailed)
                    failure = "broken document";
                // The last two bytes are UTF-8 for U+00E9, expected back as the reference &#xE9;.
                std::string text = "a<b & \xC3\xA9";
                if (XML::encodeEntities(text) != "a&lt;b &amp; &#xE9;")
                    failure = "escaping";
            }
        });
    }
    // Waits until all the threads are running. Released one by one, the first could finish
    // libxml2's set-up before the others began, and nothing would compete for it.
    while (ready != threadCount)
        std::this_thread::yield();
    go = true;
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

// Trees made on some threads are destroyed on others while more are made.
TEST(Threads, DocumentsDestroyedOnOtherThreadsThanTheirLoads)
{
    // Thread t fills slots t * 25 to t * 25 + 24, so thread 3 in round 4 writes slot 79. The
    // vector never grows, so the threads write to separate elements.
    std::vector<std::unique_ptr<XML::Document>> loaded(threadCount * rounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                loaded[static_cast<std::size_t>(t * rounds + round)] =
                    std::make_unique<XML::Document>(test::streamOf(ownText(t, round)));
        });
    }
    // All loads must be over before any slot is reset, since the next threads empty slots that
    // these fill.
    for (auto& thread : threads)
        thread.join();
    // Joined threads have to go before the vector is used again: joining one a second time throws.
    threads.clear();
    std::vector<std::string> failures(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Each thread destroys another's documents, and loads its own meanwhile.
            const int other = (t + 1) % threadCount;
            for (int round = 0; round < rounds; ++round) {
                // Thread 7 wraps round to thread 0's slots. Each thread gets a different block, so
                // no document is destroyed twice.
                loaded[static_cast<std::size_t>(other * rounds + round)].reset();
                if (test::listingOfText(ownText(t, round)) != "File: stringstream\n" + ownListing(t, round))
                    failures[static_cast<std::size_t>(t)] = "own document";
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

// Trees large enough that their slabs are kept for the next builds, which
// every thread takes from and gives back to at once.
TEST(Threads, LargeDocumentsLoadedAndDestroyedOnEightThreadsAtOnce)
{
    const int elements = 20000;
    const std::string xml = "<r>" + test::repeat("<c a='1'/>", elements) + "</r>";
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const XML::Document document(test::streamOf(xml));
                // A reference into the document's own tree, good until the round ends and destroys
                // it.
                const auto& children = document.getRoot().getChildren();
                // The size is compared first, so back() is not reached on an empty list.
                if (children.size() != static_cast<std::size_t>(elements) ||
                    children.back()->getAttribute("a") != "1")
                    failures[static_cast<std::size_t>(t)] = "round " + std::to_string(round);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

TEST(Threads, OneDocumentReadFromEightThreadsAtOnce)
{
    const XML::Document document(test::streamOf(sharedText));
    std::vector<std::string> listings(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::string& listing = listings[static_cast<std::size_t>(t)];
            for (int round = 0; round < rounds; ++round) {
                // Assigned afresh each round, so the final comparison sees the last round's
                // listing.
                listing = test::listingOf(document);
                const XML::Element& root = document.getRoot();
                // Adds "1", then "one" from the first of the two items, then nothing for the
                // attribute that isn't there: the "1one" expected below.
                listing += root.getAttribute("a") + root.getChildPcdata("item") + root.getAttribute("none");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& listing : listings)
        EXPECT_EQ(listing, std::string("File: stringstream\n") + sharedListing + "1one");
}

} // namespace
