// SPDX-License-Identifier: MIT
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace {

// x and p:x share a local name: the first of them answers.
const char* const config =
    "<cfg version='2' empty='' Case='upper' dup='first' dup2='x' xmlns:p='urn:p' p:x='1' x='2'>"
    "<db host='h' port=''>main</db>"
    "<db port='5'>second</db>"
    "<Db host='upper'/>"
    "<silent/>"
    "<p:ns xmlns:p='urn:p' p:k='v'>prefixed</p:ns>"
    "<outer><inner deep='1'>deep text</inner></outer>"
    "</cfg>";

// One document is parsed for the whole suite and shared by its tests. They only read it through
// const access, so they can run in any order.
class Lookup : public testing::Test {
protected:
    static void SetUpTestSuite() { document = std::make_unique<XML::Document>(test::streamOf(config)); }
    static void TearDownTestSuite() { document.reset(); }
    // Usable only between SetUpTestSuite and TearDownTestSuite, as the pointer is null outside
    // them and is not checked here.
    static const XML::Element& root() { return document->getRoot(); }
    static std::unique_ptr<XML::Document> document;
};
std::unique_ptr<XML::Document> Lookup::document;

// An empty `expected` covers both a miss and a value that is really empty; the test that compares
// addresses tells the two apart.
struct NameCase {
    const char* name;
    const char* expected;
};

using NameLookup = const std::string& (XML::Element::*)(const std::string&) const noexcept;

// N is deduced from the array, so a row added to a table is checked without a count to update. The
// member pointer lets one loop serve both lookups that take a single name.
template <std::size_t N>
void expectAnswers(const XML::Element& element, NameLookup lookup, const NameCase (&cases)[N])
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((element.*lookup)(c.name), c.expected);
    }
}

TEST_F(Lookup, GetAttribute)
{
    // Names match whole, by case and by local name. "x" gives "1" because p:x comes before x in
    // the document, while "p:x" finds nothing since the prefix is not kept.
    const NameCase cases[] = {
        {"version", "2"}, {"empty", ""}, {"absent", ""}, {"Case", "upper"}, {"case", ""},
        {"dup", "first"}, {"du", ""},    {"dup2", "x"},  {"", ""},          {"host", ""},
        {"x", "1"},       {"p:x", ""},   {"xmlns", ""},  {"p", ""},
    };
    expectAnswers(root(), &XML::Element::getAttribute, cases);
}

TEST_F(Lookup, GetChildPcdata)
{
    // Only direct children are searched: "inner" is a grandchild and misses. "outer" is found but
    // has no text of its own, so it is empty too.
    const NameCase cases[] = {
        {"db", "main"},     {"Db", ""},   {"DB", ""},    {"silent", ""}, {"absent", ""},
        {"ns", "prefixed"}, {"p:ns", ""}, {"inner", ""}, {"outer", ""},  {"d", ""},
    };
    expectAnswers(root(), &XML::Element::getChildPcdata, cases);
}

TEST_F(Lookup, GetChildAttribute)
{
    const struct {
        const char* child;
        const char* attribute;
        const char* expected;
    } cases[] = {
        {"db", "host", "h"},
        {"db", "port", ""}, // the first db settles it, though the second has
                            // port='5'
        {"Db", "host", "upper"},
        {"db", "absent", ""},
        {"absent", "host", ""},
        {"ns", "k", "v"},
        {"outer", "deep", ""},
        {"inner", "deep", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.child) + "/" + c.attribute);
        EXPECT_EQ(root().getChildAttribute(c.child, c.attribute), c.expected);
    }
}

TEST_F(Lookup, HitsReferToTheTreeAndMissesShareOneEmptyString)
{
    // Addresses are compared, not contents: a hit must be the string held in the tree, not a copy
    // of it.
    EXPECT_EQ(&root().getAttribute("version"), &root().getAttributes().front()->getValue());
    EXPECT_EQ(&root().getChildPcdata("db"), &root().getChildren().front()->getPcdata());

    const std::string& miss = root().getAttribute("absent");
    EXPECT_EQ(&root().getChildPcdata("absent"), &miss);
    EXPECT_EQ(&root().getChildAttribute("absent", "x"), &miss);
    EXPECT_EQ(&root().getChildAttribute("db", "absent"), &miss);

    // An empty value found in the tree is the tree's own string, not the shared one.
    EXPECT_NE(&root().getAttribute("empty"), &miss);
}

TEST(ChildAttribute, TheFirstChildOfTheNameSettlesTheAnswer)
{
    const XML::Document document(test::streamOf("<cfg><db host='h'/><db port='5'/></cfg>"));
    EXPECT_EQ(document.getRoot().getChildAttribute("db", "port"), "");
    EXPECT_EQ(document.getRoot().getChildAttribute("db", "host"), "h");
}

// A miss answered while statics are still being initialised must already be
// the valid, shared empty string.
const std::string* missBeforeMain()
{
    const xmlNodePtr node = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("early"));
    const XML::Element element(node);
    // The node is freed before the lookup, so the element must answer from what it copied when it
    // was built.
    xmlFreeNode(node);
    // The element dies on return, yet the address stays valid because a miss refers to the shared
    // string, not to anything in the element.
    return &element.getAttribute("absent");
}
// Its initialiser calls a function, so it runs during the dynamic initialisation of statics,
// before any test.
const std::string* const earlyMiss = missBeforeMain();

TEST_F(Lookup, MissesBeforeMainShareTheSameEmptyString)
{
    EXPECT_EQ(earlyMiss, &root().getAttribute("absent"));
    EXPECT_TRUE(earlyMiss->empty());
}

} // namespace
