// SPDX-License-Identifier: MIT
// Documents written to hurt: each must end quickly in its exact listing or a
// clean XML::Exception, from a stream, from a file and in the tool.
#include "libxml2_versions.hpp"
#include "support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using test::loaded;
using test::parsingFailed;
using test::repeat;

struct HostileCase {
    std::string what;
    std::string bytes;
    // The listing after the "File:" line; empty when loading must fail.
    std::string listing;
};

std::string hyphens(int depth) { return std::string(2 * static_cast<std::size_t>(depth), '-'); }

// Ten levels of entities, each referring ten times to the one below.
std::string laughs()
{
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY lol" + std::to_string(i) + " '" + repeat("&lol" + std::to_string(i - 1) + ";", 10) +
               "'>";
    return dtd + "]>";
}

// One large entity referred to many times.
std::string quadratic(const std::string& big) { return "<!DOCTYPE r [<!ENTITY a '" + big + "'>]>"; }

// An entity of `references` references to an empty one: costly to expand, yet
// adding nothing to a value's length.
std::string emptyFan(int references)
{
    return "<!DOCTYPE r [<!ENTITY z ''><!ENTITY a '" + repeat("&z;", references) + "'>]>";
}

// `count` attributes on one element, each referring once to entity a.
std::string referringAttributes(int count)
{
    std::string element = "<r";
    for (int i = 0; i < count; ++i)
        element += " v" + std::to_string(i) + "='&a;'";
    return element + "/>";
}

HostileCase manyAttributes(int count)
{
    HostileCase c{std::to_string(count) + " attributes on one element", "<a", "Element a pcdata:\n"};
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        c.bytes += " a" + n + "='" + n + "'";
        c.listing += "--Attribute a" + n + " value:" + n + "\n";
    }
    c.bytes += "/>";
    return c;
}

HostileCase manySiblings(int count)
{
    return {std::to_string(count) + " siblings", "<r>" + repeat("<c/>", count) + "</r>",
            "Element r pcdata:\n" + repeat("--Element c pcdata:\n", count)};
}

HostileCase nested(int depth)
{
    HostileCase c{"nested " + std::to_string(depth) + " deep", repeat("<n>", depth) + repeat("</n>", depth),
                  ""};
    for (int level = 0; level < depth; ++level)
        c.listing += hyphens(level) + "Element n pcdata:\n";
    return c;
}

std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::string garbage(std::size_t size)
{
    std::mt19937 random(20261230);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

std::vector<HostileCase> hostileCases()
{
    const std::string big(100000, 'x');
    const std::string smallUtf16Listing = "Element a pcdata:\xC3\xA9\n--Attribute x value:1\n";
    return {
        {"nested entity expansion in text", laughs() + "<lolz>&lol9;</lolz>", ""},
        {"nested entity expansion in an attribute", laughs() + "<lolz a='&lol9;'/>", ""},
        // Unexpanded references add nothing to the text.
        {"quadratic entity expansion in text", quadratic(big) + "<r>" + repeat("&a;", 20000) + "</r>",
         "Element r pcdata:\n"},
        // Attribute values expand their references, within bounds.
        {"quadratic entity expansion in an attribute",
         quadratic(big) + "<r v='" + repeat("&a;", 20000) + "'/>", ""},
        {"quadratic entity expansion over many attributes", quadratic(big) + referringAttributes(1001), ""},
        {"quadratic entity expansion over many elements",
         quadratic(big) + "<r>" + repeat("<e v='&a;'/>", 1001) + "</r>", ""},
        {"a few references to a large entity in attributes",
         quadratic(big) + "<r>" + repeat("<e v='&a;'/>", 3) + "</r>",
         "Element r pcdata:\n" + repeat("--Element e pcdata:\n----Attribute v value:" + big + "\n", 3)},
        {"references to an empty entity in an attribute",
         emptyFan(10000) + "<r v='" + repeat("&a;", 20000) + "'/>", ""},
        {"references to an empty entity over many elements",
         emptyFan(10000) + "<r>" + repeat("<e v='&a;'/>", 20000) + "</r>", ""},
        {"entity referring to itself", "<!DOCTYPE r [<!ENTITY a '&a;'>]><r>&a;</r>", ""},
        manyAttributes(20000),
        {"a duplicated attribute", "<a x='1' x='2'/>", ""},
        manySiblings(100000),
        nested(257), // the deepest libxml2 accepts by default
        {"nested 258 deep", repeat("<n>", 258) + repeat("</n>", 258), ""},
        {"invalid UTF-8", "<a>\xC3\x28\xFF</a>", ""},
        {"overlong UTF-8", "<a>\xC0\xBC</a>", ""},
        {"a NUL byte in text", std::string("<a>x\0y</a>", 10), ""},
        // libxml2 stops reading at a NUL byte after the root element.
        {"a NUL byte after the root", std::string("<a/>\0<b/>", 9), "Element a pcdata:\n"},
        {"UTF-16LE with byte-order mark", utf16(u"\uFEFF<a x='1'>\u00E9</a>", false), smallUtf16Listing},
        {"UTF-16BE with byte-order mark", utf16(u"\uFEFF<a x='1'>\u00E9</a>", true), smallUtf16Listing},
        {"UTF-16LE without byte-order mark, declared",
         utf16(u"<?xml version='1.0' encoding='UTF-16'?><a x='1'>\u00E9</a>", false), smallUtf16Listing},
        {"UTF-16LE without byte-order mark or declaration", utf16(u"<a x='1'>\u00E9</a>", false), ""},
        {"binary garbage", garbage(65536), ""},
        {"garbage after a root", "<a/>" + garbage(4096), ""},
        {"an empty document", "", ""},
        {"a lone byte-order mark", "\xEF\xBB\xBF", ""},
    };
}

// Either the listing or the failure, as one string to compare.
template <typename Load> std::string outcomeOf(Load load)
{
    try {
        return test::listingOf(load());
    } catch (const XML::Exception& e) {
        return e.what();
    }
}

// The listing is the library's own, written out above. Later libxml2 series
// refuse some documents that 2.9 loads (more amplification than they allow
// from entities, bytes after a NUL that ends the root): there they fail, as
// that version's own parse does.
std::string expectedOutcome(const HostileCase& c, bool refusedByLibxml2, const std::string& name)
{
    return c.listing.empty() || refusedByLibxml2 ? parsingFailed : "File: " + name + "\n" + c.listing;
}

bool refusedByLibxml2(const HostileCase& c)
{
    return test::libxml2::refusesEntityAmplification &&
           test::libxml2sOwnOutcome(c.bytes).loadError() != loaded;
}

void expectToolOutcome(const std::string& path, const std::string& expected, bool loads)
{
    const test::ToolRun run = test::runTool({"xmldump", path});
    ASSERT_NE(run.status, -1) << "ended by a signal";
    if (loads) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected);
    } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(test::lastLine(run.err), "xmldump: " + path + ": " + expected + "\n");
    }
}

TEST(Hostile, EveryDocumentEndsInItsListingOrACleanFailure)
{
    const std::string path = "hostile.xml";
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        const bool refused = refusedByLibxml2(c);
        EXPECT_EQ(outcomeOf([&] { return XML::Document(test::streamOf(c.bytes)); }),
                  expectedOutcome(c, refused, "stringstream"));
        const test::TempFile file(path, c.bytes);
        const std::string expected = expectedOutcome(c, refused, path);
        EXPECT_EQ(outcomeOf([&] { return XML::Document(path); }), expected);
        expectToolOutcome(path, expected, expected != parsingFailed);
    }
}

// The reason the library gives for a document libxml2 loads but it refuses.
std::string libraryRefusalOf(const std::string& what)
{
    const std::string tenMillionBytes =
        "an attribute value of this document expands entities beyond 10,000,000 bytes";
    const std::string hundredMillionBytes =
        "attribute values of this document expand entities beyond 100,000,000 bytes";
    const std::string references =
        "attribute values of this document expand more than 10,000,000 entity references";
    const struct {
        const char* what;
        const std::string& reason;
    } refusals[] = {
        {"quadratic entity expansion in an attribute", tenMillionBytes},
        {"quadratic entity expansion over many attributes", hundredMillionBytes},
        {"quadratic entity expansion over many elements", hundredMillionBytes},
        {"references to an empty entity in an attribute", references},
        {"references to an empty entity over many elements", references},
    };
    for (const auto& refusal : refusals)
        if (what == refusal.what)
            return "xmldoc: " + refusal.reason + "\n";
    return "(no refusal known for this case)";
}

// libxml2 writes what it writes for the same file and the same text, and a
// program is given the same errors; where the library refuses a document
// that libxml2 loads (its bounds on attribute values), libxml2's come first,
// then the library's refusal.
TEST(Hostile, DiagnosticsAreLibxml2sOwn)
{
    const std::string path = "hostile.xml";
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        const test::TempFile file(path, c.bytes);
        const test::Diagnostics expected = test::libxml2DiagnosticsOf(path, c.bytes);
        const test::Diagnostics got = test::libraryDiagnosticsOf(path, c.bytes);
        const bool refusedByTheLibrary = test::libxml2sOwnOutcome(c.bytes).tree != nullptr && c.listing.empty();
        const std::string refusal = refusedByTheLibrary ? libraryRefusalOf(c.what) : "";
        const std::string written = refusedByTheLibrary ? "error : " + refusal : "";
        const std::string reported =
            refusedByTheLibrary
                ? test::errorLine(XML_FROM_NONE, XML_ERR_INTERNAL_ERROR, XML_ERR_ERROR, 0, 0, refusal.c_str())
                : "";
        EXPECT_EQ(got.file, expected.file + written);
        EXPECT_EQ(got.text, expected.text + written);
        EXPECT_EQ(got.fileReported.structured, expected.fileReported.structured + reported);
        EXPECT_EQ(got.textReported.structured, expected.textReported.structured + reported);
        EXPECT_EQ(got.fileReported.lastError,
                  refusedByTheLibrary ? reported : expected.fileReported.lastError);
        EXPECT_EQ(got.textReported.lastError,
                  refusedByTheLibrary ? reported : expected.textReported.lastError);
        const std::string refusalPlace = refusedByTheLibrary ? test::placeLine(true, 0, 0) : "";
        EXPECT_EQ(got.fileCaptured.text, got.file);
        EXPECT_EQ(got.textCaptured.text, got.text);
        EXPECT_EQ(got.fileCaptured.places, expected.fileReported.places + refusalPlace);
        EXPECT_EQ(got.textCaptured.places, expected.textReported.places + refusalPlace);
        EXPECT_EQ(got.fileCaptured.standardError, "");
        EXPECT_EQ(got.textCaptured.standardError, "");
    }
}

// What Element's constructor makes of the root of libxml2's own tree.
std::string elementCopyOutcome(const std::string& xml)
{
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    if (doc == nullptr)
        return "(not parsed)";
    try {
        const XML::Element root(xmlDocGetRootElement(doc.get()));
    } catch (const XML::Exception& e) {
        return e.what();
    }
    return loaded;
}

// Each bound on attribute values lets its limit through and refuses one more,
// in a document and in Element's copy of libxml2's tree, whose bounds hold
// over the whole subtree.
TEST(Hostile, AttributeValueBoundsAreExact)
{
    const std::string dtd = "<!DOCTYPE r [<!ENTITY a '" + std::string(100000, 'x') +
                            "'><!ENTITY one 'y'><!ENTITY z ''><!ENTITY fan '" + repeat("&z;", 9999) + "'>]>";
    const std::string tenMillionBytes = repeat("&a;", 100);
    // Each &fan; expands itself and 9999 references to z.
    const std::string tenMillionReferences = repeat("&fan;", 1000);
    const std::string hundredMillionBytes = repeat("<e v='" + tenMillionBytes + "'/>", 10);
    const struct {
        const char* what;
        std::string root;
        const char* outcome;
    } cases[] = {
        {"a value of 10,000,000 bytes", "<r v='" + tenMillionBytes + "'/>", loaded},
        {"a value of 10,000,001 bytes, the last one written out", "<r v='" + tenMillionBytes + "y'/>",
         parsingFailed},
        // The element's copy is undone with the attribute it holds already.
        {"a value of 10,000,001 bytes after another value", "<r a='1' v='" + tenMillionBytes + "&one;'/>",
         parsingFailed},
        {"entities add 100,000,000 bytes; text written out does not count",
         "<r w='written out&z;'>" + hundredMillionBytes + "</r>", loaded},
        {"entities add 100,000,001 bytes", "<r w='&one;'>" + hundredMillionBytes + "</r>", parsingFailed},
        {"10,000,000 references", "<r v='" + tenMillionReferences + "'/>", loaded},
        {"10,000,001 references", "<r v='" + tenMillionReferences + "&z;'/>", parsingFailed},
    };
    // Where libxml2 refuses entity amplification itself: read first, these
    // comments (each under its bound on one comment) make room for the bounds.
    const std::string room =
        test::libxml2::refusesEntityAmplification ? repeat("<!--" + std::string(1000000, ' ') + "-->", 100) : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::loadError(test::streamOf(dtd + room + c.root)), c.outcome);
        EXPECT_EQ(elementCopyOutcome(dtd + room + c.root), c.outcome);
    }
}

// The library's message is fixed; the tool adds the system's reason when the
// file cannot be read.
TEST(Hostile, PathsThatAreNotDocumentsFailCleanly)
{
    const struct {
        std::string path;
        const char* toolReason;
    } cases[] = {
        {".", " (Is a directory)"},
        {"/dev/null", ""},
        {"no such file.xml", " (No such file or directory)"},
        {"no such directory/a.xml", " (No such file or directory)"},
        {"/proc/self/mem", " (Input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(outcomeOf([&] { return XML::Document(c.path); }), parsingFailed);
        expectToolOutcome(c.path, parsingFailed + std::string(c.toolReason), false);
    }
}

} // namespace
