// SPDX-License-Identifier: MIT
// A destroyed tree's largest slabs are kept for the next builds, but no more
// of them than the latest build took. Tested on a copy of the arena of its
// own, counting the requests to the replaced global operator new.
#include "allocation_budget.hpp"

#include <xml/node_arena.hpp>
#include <xml/xml.hpp>

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <vector>

namespace {

struct Node {
    long long value[8];
};

// Builds `count` nodes in an arena, destroys them, and answers how many
// requests to operator new the build made for its slabs.
long long slabRequestsOfABuild(int count)
{
    std::vector<Node*> nodes;
    nodes.reserve(static_cast<std::size_t>(count));
    test::operatorNewBudget.requests = 0;
    test::operatorNewBudget.failAt = 0;
    test::operatorNewBudget.armed = true;
    {
        XML::NodeArena arena;
        for (int i = 0; i < count; ++i)
            nodes.push_back(new (arena.allocate(sizeof(Node))) Node{});
    }
    test::operatorNewBudget.armed = false;
    for (Node* node : nodes)
        XML::destroyArenaNode(node);
    return test::operatorNewBudget.requests;
}

constexpr int largeBuild = 20000;
constexpr int smallBuild = 10;

} // namespace

TEST(SlabReuse, TheNextBuildTakesTheSlabsOfADestroyedTree)
{
    const long long first = slabRequestsOfABuild(largeBuild);
    ASSERT_GT(first, 10);
    EXPECT_LT(slabRequestsOfABuild(largeBuild), first / 2);
}

TEST(SlabReuse, ABuildMuchSmallerThanTheOneBeforeLeavesNoMoreKeptThanItTook)
{
    slabRequestsOfABuild(largeBuild);
    const long long again = slabRequestsOfABuild(largeBuild);
    slabRequestsOfABuild(smallBuild);
    EXPECT_GT(slabRequestsOfABuild(largeBuild), again + 10);
}

// Past 16 MiB a build takes its slabs as regions of the size of a huge page,
// mapped apart from operator new: 29 MiB of nodes would take some 900
// slabs of 32 KiB.
TEST(SlabReuse, ALargeBuildTakesHugeRegionsPastSixteenMebibytes)
{
    const long long requests = slabRequestsOfABuild(400000);
    EXPECT_GT(requests, 400);
    EXPECT_LT(requests, 700);
}

// The list nodes that link elements and attributes come from the tree's
// slabs, and so do the short names and values, held in their strings: a load
// asks operator new for little more than its slabs.
TEST(SlabReuse, ALoadTakesItsListNodesFromItsSlabs)
{
    constexpr int elements = 2000;
    std::ostringstream text;
    text << "<r>";
    for (int i = 0; i < elements; ++i)
        text << "<e a='1' b='2'/>";
    text << "</r>";
    test::operatorNewBudget.requests = 0;
    test::operatorNewBudget.failAt = 0;
    test::operatorNewBudget.armed = true;
    {
        const XML::Document document(text);
        test::operatorNewBudget.armed = false;
        ASSERT_EQ(document.getRoot().getChildren().size(), static_cast<std::size_t>(elements));
    }
    EXPECT_LT(test::operatorNewBudget.requests, elements / 10);
}
