// SPDX-License-Identifier: MIT
// Under AddressSanitizer, the nodes of a tree are watched as memory of their
// own would be, though they share slabs of memory with other nodes: a use of
// a destroyed node is reported, and so is a tree that is never destroyed.
// The arena is also tested apart (this test builds its own copy of it): a
// node released while others of its slab live, and the bytes after a node.
#include "support.hpp"

#include <xml/node_arena.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define XMLDOC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XMLDOC_TEST_ASAN 1
#endif
#endif

#if defined(XMLDOC_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(XMLDOC_TEST_ASAN)
const char* const xml = "<r a='1'><s b='2'>text</s><t c='3'/><u>more text</u></r>";

bool failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
#endif

struct Node {
    long long value[4];
};

TEST(NodeArena, ANodeReleasedWhileItsSlabLivesIsPoisoned)
{
#if defined(XMLDOC_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            XML::NodeArena arena;
            auto* const released = new (arena.allocate(sizeof(Node))) Node{};
            auto* const kept = new (arena.allocate(sizeof(Node))) Node{};
            XML::destroyArenaNode(released);
            static_cast<void>(kept);
            static_cast<void>(reinterpret_cast<volatile const long long*>(released->value)[1]);
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

TEST(NodeArena, TheBytesAfterANodeArePoisoned)
{
#if defined(XMLDOC_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            XML::NodeArena arena;
            auto* const first = new (arena.allocate(sizeof(Node))) Node{};
            auto* const second = new (arena.allocate(sizeof(Node))) Node{};
            static_cast<void>(second);
            static_cast<void>(reinterpret_cast<volatile const char*>(first + 1)[0]);
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

// Its slabs go back as their last nodes go, whether the arena has ended or not.
TEST(NodeArena, NodesMayOutliveTheirArena)
{
    Node* outliving = nullptr;
    {
        XML::NodeArena arena;
        for (int i = 0; i < 1000; ++i)
            XML::destroyArenaNode(new (arena.allocate(sizeof(Node))) Node{});
        outliving = new (arena.allocate(sizeof(Node))) Node{{1, 2, 3, 4}};
    }
    EXPECT_EQ(outliving->value[3], 4);
    XML::destroyArenaNode(outliving);
}

TEST(NodeMemory, AUseOfADestroyedNodeIsReported)
{
#if defined(XMLDOC_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const XML::Element* child = nullptr;
            const XML::Attribute* attribute = nullptr;
            {
                const XML::Document document(test::streamOf(xml));
                child = document.getRoot().getChildren().front().get();
                attribute = child->getAttributes().front().get();
            }
            static_cast<void>(attribute->getValue().size() + child->getName().size());
        },
        "heap-use-after-free");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

TEST(NodeMemory, AUseOfADestroyedCopiedNodeIsReported)
{
#if defined(XMLDOC_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    EXPECT_DEATH(
        {
            const XML::Element* child = nullptr;
            {
                const XML::Element copy(xmlDocGetRootElement(doc.get()));
                child = copy.getChildren().back().get();
            }
            static_cast<void>(child->getPcdata().size());
        },
        "heap-use-after-free");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

#if defined(XMLDOC_TEST_ASAN)
// On a thread of its own, which ends before the check, so that no register
// or stack of a live thread still holds the lost pointer.
void loseADocument()
{
    std::thread([] { static_cast<void>(new XML::Document(test::streamOf(xml))); }).join();
}
#endif

// The Document itself is a direct leak; its nodes, which only the lost tree
// points to, are reported beside it.
TEST(NodeMemory, ALeakedTreeIsReported)
{
#if defined(XMLDOC_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            loseADocument();
            __lsan_do_leak_check();
            std::exit(0);
        },
        failed, "Indirect leak of");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

} // namespace
