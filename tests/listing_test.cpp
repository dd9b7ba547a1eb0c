// SPDX-License-Identifier: MIT
#include "indentation_stream.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Counts flushes, so that tests can check one per line.
struct CountingBuffer : std::stringbuf {
    // Grows by one for each sync() call. std::ostream::flush(), and so std::endl, reaches sync()
    // through pubsync(), which makes this the number of flushes that arrived at the buffer.
    int syncs = 0;
    int sync() override
    {
        ++syncs;
        // The base result is handed on because a stream takes -1 from here as a failed flush and
        // sets badbit.
        return std::stringbuf::sync();
    }
};

// One row of the table below: the document to parse and the exact listing it must give. The name
// in `what` serves only to identify the row when it fails.
struct ListingCase {
    const char* what;
    const char* xml;
    const char* listing; // without the "File: stringstream" line
};

// Names and values are printed raw, so a newline inside text breaks the listed line. For "<a>\n
// <b/>\n</a>" the direct text is "\n  " and "\n"; joined and followed by the line's own end, that
// gives "pcdata:\n  \n\n". When adding rows, remember that a hex escape in a C++ literal swallows
// every hex digit after it: text that goes on with 0-9 or a-f must start a new literal.
const ListingCase listingCases[] = {
    {"attributes before children, one level deeper each", "<a x='1'><b y='2'>hi</b>t</a>",
     "Element a pcdata:t\n--Attribute x value:1\n--Element b pcdata:hi\n----Attribute y value:2\n"},
    {"a subtree is listed before the next sibling", "<r><a><b/></a><c k='v'/></r>",
     "Element r pcdata:\n--Element a pcdata:\n----Element b pcdata:\n--Element c pcdata:\n----Attribute k "
     "value:v\n"},
    {"whitespace between children is text", "<a>\n  <b/>\n</a>",
     "Element a pcdata:\n  \n\n--Element b pcdata:\n"},
    {"mixed content joins the direct text only", "<a>a<b>inner</b>c</a>",
     "Element a pcdata:ac\n--Element b pcdata:inner\n"},
    {"CDATA adds nothing", "<a>x<![CDATA[<cdata>]]>y</a>", "Element a pcdata:xy\n"},
    {"predefined entities and character references are text", "<a t='&lt;&#65;'>a &amp; b &#x263A; &gt;</a>",
     "Element a pcdata:a & b \xE2\x98\xBA >\n--Attribute t value:<A\n"},
    {"a DTD-declared entity stays a reference and adds nothing",
     "<!DOCTYPE a [<!ENTITY e 'expanded'>]><a>1&e;2</a>", "Element a pcdata:12\n"},
    {"an attribute value replaces entity references, at any nesting, unlike pcdata",
     "<!DOCTYPE a [<!ENTITY co 'ACME'><!ENTITY year '2024'><!ENTITY both '&co; &year;'>]>"
     "<a title='Made by &co; in &year;' only='&co;' nested='[&both;]'>1&co;2</a>",
     "Element a pcdata:12\n--Attribute title value:Made by ACME in 2024\n--Attribute only value:ACME\n"
     "--Attribute nested value:[ACME 2024]\n"},
    {"an entity's character references and empty entities in an attribute value",
     "<!DOCTYPE a [<!ENTITY none ''><!ENTITY less '&#38;#60;'><!ENTITY quote '&#34;&none;'>]>"
     "<a v='&none;&less;&quote;&none;x'/>",
     "Element a pcdata:\n--Attribute v value:<\"x\n"},
    // With an external subset it cannot read, libxml2 lets the undeclared
    // entity pass and leaves its reference without content.
    {"a reference to an undeclared entity, inside an entity, adds nothing to a value",
     "<!DOCTYPE r SYSTEM 'none.dtd' [<!ENTITY e 'a&u;b'>]><r v='&e;'/>",
     "Element r pcdata:\n--Attribute v value:ab\n"},
    {"namespace declarations are not attributes; prefixes are dropped",
     "<p:a xmlns='urn:d' xmlns:p='urn:p' p:x='1' y='2'><p:b/><c/></p:a>",
     "Element a pcdata:\n--Attribute x value:1\n--Attribute y value:2\n--Element b pcdata:\n--Element c "
     "pcdata:\n"},
    {"comments, processing instructions and a doctype before the root",
     "<?xml version='1.0'?><!-- c --><?pi data?><!DOCTYPE a><a><!-- inner --><?pi?>t</a>",
     "Element a pcdata:t\n"},
    {"empty values end their line", "<a e=''><b></b></a>",
     "Element a pcdata:\n--Attribute e value:\n--Element b pcdata:\n"},
    {"duplicate children are all kept in order", "<list><item n='1'>one</item><item n='2'>two</item></list>",
     "Element list pcdata:\n--Element item pcdata:one\n----Attribute n value:1\n"
     "--Element item pcdata:two\n----Attribute n value:2\n"},
    {"multi-line text continues over lines as stored", "<a v='l1&#10;l2'>first\nsecond\r\nthird</a>",
     "Element a pcdata:first\nsecond\nthird\n--Attribute v value:l1\nl2\n"},
    {"non-ASCII text is kept as UTF-8",
     "<caf\xC3\xA9 \xC3\xA9t\xC3\xA9='\xE2\x82\xAC'>\xE6\x97\xA5\xE6\x9C\xAC</caf\xC3\xA9>",
     "Element caf\xC3\xA9 pcdata:\xE6\x97\xA5\xE6\x9C\xAC\n--Attribute \xC3\xA9t\xC3\xA9 "
     "value:\xE2\x82\xAC\n"},
    {"Latin-1 input arrives as UTF-8", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
     "Element a pcdata:\xC3\xA9\n"},
    {"attribute defaults from the DTD are not applied", "<!DOCTYPE a [<!ATTLIST a d CDATA 'dflt'>]><a/>",
     "Element a pcdata:\n"},
};

TEST(Listing, MatchesEveryCaseByteForByte)
{
    for (const auto& c : listingCases) {
        // Puts the row's name into any failure message of this iteration. The check below is
        // non-fatal, so one wrong row does not hide the rows after it.
        SCOPED_TRACE(c.what);
        // The expected first line is the same for every row, since a document read from a stream
        // is named "stringstream" whatever its text.
        EXPECT_EQ(test::listingOfText(c.xml), std::string("File: stringstream\n") + c.listing);
    }
}

// The depth passed in is that of the element itself, and its attributes and children are listed at
// depth + 1. Starting from 2, the element gets 4 hyphens and the others 6. Starting from -3, the
// others are at -2, still below zero, so no line has a hyphen.
TEST(Listing, DepthPrefixesTwoHyphensPerLevel)
{
    const XML::Document document(test::streamOf("<a x='1'><b/></a>"));
    const struct {
        int depth;
        const char* listing;
    } cases[] = {
        {0, "Element a pcdata:\n--Attribute x value:1\n--Element b pcdata:\n"},
        {2, "----Element a pcdata:\n------Attribute x value:1\n------Element b pcdata:\n"},
        {-3, "Element a pcdata:\nAttribute x value:1\nElement b pcdata:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        std::ostringstream out;
        document.getRoot().dump(out, c.depth);
        EXPECT_EQ(out.str(), c.listing);
    }
    std::ostringstream out;
    // Dumped on its own, an attribute uses the given depth as it is: 1 gives two hyphens. The
    // extra level seen above is added by the element that lists it.
    document.getRoot().getAttributes().front()->dump(out, 1);
    EXPECT_EQ(out.str(), "--Attribute x value:1\n");
}

// The deepest depth there is lists its attributes and children one level
// deeper still: 2 * (INT_MAX + 1) hyphens, more than 4 GiB of them.
TEST(Listing, TheDeepestDepthGoesOneLevelDeeper)
{
    const XML::Document document(test::streamOf("<a x='1'><b/></a>"));
    // Each line is compared as a number of hyphens and the text after them, so the expected lines
    // need no strings of gigabytes.
    test::IndentationStream out;
    document.getRoot().dump(out, INT_MAX);
    // The ULL factor keeps the product out of int, where 2 * INT_MAX would overflow. With a 32-bit
    // int this is 4,294,967,294, and the next level has 4,294,967,296, which is 2^32: a count kept
    // in 32 unsigned bits would wrap to 0 there.
    const unsigned long long deepest = 2ULL * INT_MAX;
    const test::IndentedLine expected[] = {
        {deepest, "Element a pcdata:"},
        {deepest + 2, "Attribute x value:1"},
        {deepest + 2, "Element b pcdata:"},
    };
    // Fatal on purpose: the loop indexes lines() by the expected count and would read past its end
    // if fewer lines had arrived.
    ASSERT_EQ(out.lines().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(out.lines()[i].hyphens, expected[i].hyphens);
        EXPECT_EQ(out.lines()[i].text, expected[i].text);
    }
    EXPECT_TRUE(out.good());
}

// Every line must reach the stream's destination before the next is written.
TEST(Listing, FlushesEveryLine)
{
    const XML::Document document(test::streamOf("<a x='1'><b/></a>"));
    CountingBuffer buffer;
    // The stream only borrows the buffer, so the buffer is declared first and outlives it.
    std::ostream out(&buffer);
    document.dump(out);
    // One flush for each of the four lines: file, element, attribute and child. An additional
    // flush at the end of the dump would make five and fail.
    EXPECT_EQ(buffer.syncs, 4);
    EXPECT_EQ(buffer.str(),
              "File: stringstream\nElement a pcdata:\n--Attribute x value:1\n--Element b pcdata:\n");
}

// Covers the dump overloads that take no stream. All three calls write into one capture, so the
// expected string is their output joined: the whole document, the root from depth 1, then the
// attribute at depth 0.
TEST(Listing, ConsoleFormsWriteToStandardOutput)
{
    const XML::Document document(test::streamOf("<a x='1'/>"));
    testing::internal::CaptureStdout();
    document.dump();
    document.getRoot().dump(1);
    document.getRoot().getAttributes().front()->dump(0);
    // Fetching the captured text also ends the capture and gives standard output back to the test
    // runner.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File: stringstream\nElement a pcdata:\n--Attribute x value:1\n"
              "--Element a pcdata:\n----Attribute x value:1\nAttribute x value:1\n");
}

// Very deep indentation and very long text are written without gathering the
// whole line first; the bytes and the one flush per line must not change.
TEST(Listing, HugeIndentationAndTextStayExact)
{
    // The same 100,000 bytes serve as element text and as attribute value, so both kinds of line
    // are long.
    const std::string text(100000, 't');
    const XML::Document document(test::streamOf("<a x='" + text + "'>" + text + "</a>"));
    const int depth = 5000;
    CountingBuffer buffer;
    std::ostream out(&buffer);
    document.getRoot().dump(out, depth);
    EXPECT_EQ(buffer.syncs, 2);
    // The element line starts with 2 * 5000 = 10,000 hyphens and the attribute line with 2 * 5001
    // = 10,002. Comparing whole strings catches a byte lost or repeated where one piece of output
    // meets the next.
    EXPECT_EQ(buffer.str(), std::string(2 * depth, '-') + "Element a pcdata:" + text + "\n" +
                                std::string(2 * (depth + 1), '-') + "Attribute x value:" + text + "\n");
}

} // namespace
