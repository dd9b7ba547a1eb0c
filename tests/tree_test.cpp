// SPDX-License-Identifier: MIT
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

#include <sstream>
#include <string>

namespace {

TEST(Tree, AccessorsExposeTheCopiedTree)
{
    const XML::Document document(test::streamOf("<a x='1' y=''>t<b>u</b><b/></a>"));
    const XML::Element& root = document.getRoot();
    EXPECT_EQ(root.getName(), "a");
    EXPECT_EQ(root.getPcdata(), "t");
    ASSERT_EQ(root.getAttributes().size(), 2u);
    EXPECT_EQ(root.getAttributes().front()->getName(), "x");
    EXPECT_EQ(root.getAttributes().front()->getValue(), "1");
    EXPECT_EQ(root.getAttributes().back()->getValue(), "");
    ASSERT_EQ(root.getChildren().size(), 2u);
    EXPECT_EQ(root.getChildren().front()->getPcdata(), "u");
    EXPECT_TRUE(root.getChildren().back()->getChildren().empty());
}

// An Attribute can be built on its own from a tree that stays libxml2's.
TEST(Tree, AnAttributeReadsItsLibxml2NodeWithoutChangingIt)
{
    std::string tooLong;
    for (int i = 0; i < 101; ++i)
        tooLong += "&big;";
    // Where libxml2 refuses entities that amplify a document too much: read
    // first, the comment makes room for the one value.
    const std::string room =
        test::libxml2::refusesEntityAmplification ? "<!--" + std::string(3000000, ' ') + "-->" : "";
    const std::string xml = "<!DOCTYPE a [<!ENTITY co 'ACME'><!ENTITY big '" + std::string(100000, 'x') +
                            "'>]>" + room + "<a v='by &co;' tooLong='" + tooLong + "'/>";
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    const xmlAttrPtr byCo = xmlDocGetRootElement(doc.get())->properties;
    const xmlNodePtr children = byCo->children;
    const XML::Attribute attribute(byCo);
    EXPECT_EQ(attribute.getName(), "v");
    EXPECT_EQ(attribute.getValue(), "by ACME");
    EXPECT_EQ(byCo->children, children);
    EXPECT_EQ(children->next->type, XML_ENTITY_REF_NODE);
    // 101 copies of a 100,000-byte entity.
    EXPECT_THROW(XML::Attribute{byCo->next}, XML::Exception);
}

// libxml2's nodes hold at most 65,535; a Document keeps counting, from a
// file and from a stream alike, and a copy answers what xmlGetLineNo does.
TEST(Tree, EachElementAnswersItsLinePast65535)
{
    const auto lines = [](int count) { return std::string(static_cast<std::size_t>(count), '\n'); };
    const std::string xml = "<r>" + lines(59999) + "<a/>" + lines(5534) + "<b/>\n<c/>\n<d/>" + lines(4454) +
                            "<e a='1'/><f" + lines(10) + "/>\n<g>\n<h/></g>\n<i/></r>";
    const std::string expected = "r 1\n a 60000\n b 65534\n c 65535\n d 65536\n e 69990\n f 70000\n g 70001\n"
                                 "  h 70002\n i 70003\n";
    const test::TempFile file("tree_test.xml", xml);
    EXPECT_EQ(test::linesOf(XML::Document(file.path()).getRoot()), expected);
    EXPECT_EQ(test::linesOf(XML::Document(test::streamOf(xml)).getRoot()), expected);

    const test::NumberedLines numbered;
    for (const int options : {0, static_cast<int>(XML_PARSE_BIG_LINES)}) {
        SCOPED_TRACE(options);
        const test::ParsedDoc doc(
            xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "tree_test.xml", nullptr, options));
        ASSERT_NE(doc, nullptr);
        const xmlNodePtr root = xmlDocGetRootElement(doc.get());
        EXPECT_EQ(test::linesOf(XML::Element(root)), test::linesOf(root));
        EXPECT_EQ(root->last->prev->line, 65535);
    }
}

// xmlGetLineNo answers for a node past 65,535 the line of the element
// before it; a copy answers no less than the node's own.
TEST(Tree, ACopyAnswersNoLineBeforeItsNodes)
{
    const std::string xml = "<r>" + std::string(59999, '\n') + "<a/><b" + std::string(10000, '\n') + "/></r>";
    EXPECT_EQ(test::linesOf(XML::Document(test::streamOf(xml)).getRoot()), "r 1\n a 60000\n b 70000\n");
    const test::NumberedLines numbered;
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(test::linesOf(XML::Element(xmlDocGetRootElement(doc.get()))), "r 1\n a 60000\n b 65535\n");
}

// An element of an entity's content is a node of libxml2's tree only where
// the entity is substituted: there its line counts in the entity's text.
TEST(Tree, ACopyOfAnEntitysElementAnswersLibxml2sLine)
{
    const std::string xml = "<!DOCTYPE r [<!ENTITY e \"\n<x>\n<y\n/></x>\">]>\n<r>\n&e;<z/></r>";
    const test::NumberedLines numbered;
    const test::ParsedDoc doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "tree_test.xml", nullptr, XML_PARSE_NOENT));
    ASSERT_NE(doc, nullptr);
    const xmlNodePtr root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(test::linesOf(XML::Element(root)), test::linesOf(root));
    EXPECT_EQ(test::linesOf(XML::Document(test::streamOf(xml)).getRoot()), "r 5\n z 6\n");
}

} // namespace
