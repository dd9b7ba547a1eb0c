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

} // namespace
