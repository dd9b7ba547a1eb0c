// SPDX-License-Identifier: MIT
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <xml/limits.hpp>

#include <gtest/gtest.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// libxml2 frees a node's children recursively, so the chain is taken apart
// from the bottom.
void freeChain(xmlNodePtr top)
{
    // The walk follows only first children, so every node of the chain must have at most one
    // child, and top must not be null.
    xmlNodePtr bottom = top;
    while (bottom->children != nullptr)
        bottom = bottom->children;
    while (bottom != top) {
        // The parent is read before the unlink, which clears that link; each node is freed once it
        // has no children left, so xmlFreeNode never has a chain to descend.
        xmlNodePtr parent = bottom->parent;
        xmlUnlinkNode(bottom);
        xmlFreeNode(bottom);
        bottom = parent;
    }
    xmlFreeNode(top);
}

// Returns depth nested n elements that belong to no document, the innermost with the attribute
// deepest="yes"; the caller frees them with freeChain. A depth below 1 still gives one node.
xmlNodePtr makeChain(int depth)
{
    xmlNodePtr top = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("n"));
    xmlNodePtr bottom = top;
    // Counting starts at 1 because top is the first level: depth 3 adds two nodes. xmlAddChild
    // returns the added child, which becomes the next parent.
    for (int i = 1; i < depth; ++i)
        bottom = xmlAddChild(bottom, xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("n")));
    xmlNewProp(bottom, reinterpret_cast<const xmlChar*>("deepest"), reinterpret_cast<const xmlChar*>("yes"));
    return top;
}

TEST(Depth, AMillionLevelsBuildAndDestroyWithoutRecursion)
{
    const int depth = 1000000;
    xmlNodePtr top = makeChain(depth);
    auto root = std::make_unique<XML::Element>(top);
    // The source goes before the walk, so what follows reads only what the Element copied.
    freeChain(top);

    int levels = 1;
    const XML::Element* element = root.get();
    while (!element->getChildren().empty()) {
        ASSERT_EQ(element->getChildren().size(), 1u);
        element = element->getChildren().front().get();
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(element->getAttribute("deepest"), "yes");
    // Destroying the tree is part of the test: one stack frame per level would need a million of
    // them.
    root.reset();
}

TEST(Depth, DeepListingIndentsEveryLevel)
{
    const int depth = 3000;
    xmlNodePtr top = makeChain(depth);
    const XML::Element root(top);
    freeChain(top);

    std::ostringstream out;
    root.dump(out, 0);
    const std::string listing = out.str();
    // An attribute is indented one level deeper than its element: at depth 3000 the last element
    // follows 5998 dashes and its attribute 6000.
    std::string expectedTail = std::string(2 * (depth - 1), '-') + "Element n pcdata:\n" +
                               std::string(2 * depth, '-') + "Attribute deepest value:yes\n";
    // Without this the unsigned subtraction below could wrap round.
    ASSERT_GT(listing.size(), expectedTail.size());
    EXPECT_EQ(listing.compare(listing.size() - expectedTail.size(), expectedTail.size(), expectedTail), 0);
    std::size_t lines = 0;
    for (char c : listing)
        lines += c == '\n';
    // One line for each element and one for the single attribute: 3001.
    EXPECT_EQ(lines, static_cast<std::size_t>(depth) + 1);
}

// What a program sets for its own parses, where libxml2 lets it.
unsigned int programsDepthLimit(unsigned int limit)
{
#if LIBXML_VERSION < 21300 // a constant from libxml2 2.13 on
    return std::exchange(xmlParserMaxDepth, limit);
#else
    // Nothing is set here, and handing the argument back makes the caller's check of the restored
    // limit hold trivially.
    return limit;
#endif
}

// libxml2's default limit holds, whatever limit a program set.
TEST(Depth, TheParserRefusesExcessiveNesting)
{
    constexpr auto limit = static_cast<unsigned int>(XML::limits::maxDepth);
    // Where the tree builder does not bound the depth itself, one level beyond the limit still
    // loads.
    const int deepest = static_cast<int>(test::libxml2::treeBuilderBoundsDepth ? limit : limit + 1);
    const struct {
        const char* what;
        unsigned int programsLimit;
        int depth;
        const char* error;
    } cases[] = {
        {"as deep as the limit allows", limit, deepest, test::loaded},
        {"one level deeper", limit, deepest + 1, test::parsingFailed},
        {"far deeper", limit, 10000, test::parsingFailed},
        {"under a lower limit of the program's", 10, deepest, test::loaded},
        {"under a higher limit of the program's", 100000, deepest + 1, test::parsingFailed},
        {"libxml2's default again, after a higher limit", 256, deepest, test::loaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = test::repeat("<n>", c.depth) + test::repeat("</n>", c.depth);
        const unsigned int before = programsDepthLimit(c.programsLimit);
        EXPECT_EQ(test::loadError(test::streamOf(xml)), c.error);
        // This second call puts the earlier limit back and returns the one the load left behind,
        // which must be the case's own.
        EXPECT_EQ(programsDepthLimit(before), c.programsLimit) << "the program's limit is back";
    }
}

#if LIBXML_VERSION < 21300 // a constant from libxml2 2.13 on
// Error is deduced from the handler type libxml2 declares, so this fits whether or not the error
// is passed as const.
template <typename Error> void setDepthLimitOnError(void* /*data*/, Error* /*error*/)
{
    xmlParserMaxDepth = 5000;
}

// A limit the program sets while a load holds libxml2's default, here from
// its own error handler, is the program's once the load is over.
TEST(Depth, ALimitTheProgramSetsDuringALoadStays)
{
    const unsigned int before = std::exchange(xmlParserMaxDepth, 1000);
    xmlSetStructuredErrorFunc(nullptr, setDepthLimitOnError);
    // The unclosed element raises an error in mid-load, which runs the handler.
    EXPECT_EQ(test::loadError(test::streamOf("<r>")), test::parsingFailed);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Getting 1000 here would mean the load had put back the limit it found and lost the handler's
    // 5000.
    EXPECT_EQ(std::exchange(xmlParserMaxDepth, before), 5000u);
}
#endif

} // namespace
