// SPDX-License-Identifier: MIT
// A Document's tree, built from libxml2's parse events, is the one
// Element(xmlNodePtr) copies from libxml2's own tree; and Element(xmlNodePtr)
// only reads.
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string listingOf(const XML::Element& element)
{
    std::ostringstream out;
    element.dump(out, 0);
    return out.str();
}

std::string serialised(xmlDocPtr doc)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    std::string copy(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return copy;
}

// Thousands of nodes at several depths, text in many pieces and in large
// ones, comments, CDATA and entity references between them.
std::string manyNodes()
{
    const std::string bigText(200 * 1024, 'x');
    std::string xml = "<!DOCTYPE r [<!ENTITY e \"entity text\">]><r a=\"1\" b=\"&e;\">";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        xml += "\n  <item n=\"" + n + "\" v=\"v&amp;" + n + "\">text " + n + "<!-- c --><sub k=\"" + n +
               "\"><leaf/>a<![CDATA[b]]>c&e;</sub>tail " + n + "</item>";
        if (i % 1000 == 0)
            xml += "<big>" + bigText + "<mid>" + bigText + "</mid>" + bigText + "</big>";
    }
    return xml + "\n</r>";
}

TEST(Copy, ADocumentHoldsTheTreeThatElementCopies)
{
    const std::string xml = manyNodes();
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    const XML::Element expected(xmlDocGetRootElement(doc.get()));
    const XML::Document document(test::streamOf(xml));
    EXPECT_EQ(listingOf(document.getRoot()), listingOf(expected));
}

TEST(Copy, ElementLeavesLibxmlsTreeAsItWas)
{
    const test::ParsedDoc doc = test::parsedByLibxml2(manyNodes());
    ASSERT_NE(doc, nullptr);
    const std::string before = serialised(doc.get());
    const XML::Element copy(xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(serialised(doc.get()), before);
}

// A program may make Elements of its own, on the heap as on the stack, and
// destroy them on another thread than the one that made them.
TEST(Copy, AnElementOfTheProgramsOwnOnTheHeapLivesAndDiesAsOnTheStack)
{
    const std::string xml = manyNodes();
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    const XML::Element onStack(xmlDocGetRootElement(doc.get()));
    std::unique_ptr<XML::Element> onHeap(new XML::Element(xmlDocGetRootElement(doc.get())));
    EXPECT_EQ(listingOf(*onHeap), listingOf(onStack));
    std::thread([&onHeap] { onHeap.reset(); }).join();
    EXPECT_EQ(onHeap, nullptr);
}

// The public list types hold nodes that a program makes too: lists of its
// own, whose list nodes, Elements and Attributes come from operator new, are
// destroyed as a tree's, whose come from the tree's own memory.
TEST(Copy, ListsOfTheProgramsOwnHoldItsNodesAndTheLibrarys)
{
    const test::ParsedDoc doc = test::parsedByLibxml2("<r a='1' b='2'><s/><t>x</t></r>");
    ASSERT_NE(doc, nullptr);
    xmlNodePtr const root = xmlDocGetRootElement(doc.get());
    XML::Element::Children children;
    XML::Element::Attributes attributes;
    for (int i = 0; i < 100; ++i) {
        children.emplace_back(new XML::Element(root));
        attributes.emplace_back(new XML::Attribute(root->properties));
    }
    auto copy = std::make_unique<XML::Element>(root);
    EXPECT_EQ(children.back()->getChildren().back()->getPcdata(), "x");
    EXPECT_EQ(attributes.front()->getValue(), "1");
    XML::Element::Children others;
    others.swap(children);
    EXPECT_EQ(others.size(), 100U);
    copy.reset();
    others.clear();
    attributes.clear();
}

} // namespace
