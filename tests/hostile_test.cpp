// SPDX-License-Identifier: MIT
// Documents written to hurt: each must end quickly in its exact listing or a
// clean XML::Exception, from a stream, from a file and in the tool.
#include "support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char* const parsingFailed = "Document parsing failed";

struct HostileCase {
    std::string what;
    std::string bytes;
    // The listing after the "File:" line; empty when loading must fail.
    std::string listing;
};

std::string repeat(const std::string& s, int times)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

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
        // An attribute's value is its first child: one copy of the entity.
        {"quadratic entity expansion in an attribute",
         quadratic(big) + "<r v='" + repeat("&a;", 20000) + "'/>",
         "Element r pcdata:\n--Attribute v value:" + big + "\n"},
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

std::string expectedOutcome(const HostileCase& c, const std::string& name)
{
    return c.listing.empty() ? parsingFailed : "File: " + name + "\n" + c.listing;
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
        const std::string last = "xmldump: " + path + ": " + expected + "\n";
        ASSERT_GE(run.err.size(), last.size());
        EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
    }
}

TEST(Hostile, EveryDocumentEndsInItsListingOrACleanFailure)
{
    const std::string path = "hostile." + std::to_string(getpid()) + ".xml";
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        std::ostringstream stream;
        stream << c.bytes;
        EXPECT_EQ(outcomeOf([&] { return XML::Document(stream); }), expectedOutcome(c, "stringstream"));
        const test::TempFile file(path, c.bytes);
        EXPECT_EQ(outcomeOf([&] { return XML::Document(path); }), expectedOutcome(c, path));
        expectToolOutcome(path, expectedOutcome(c, path), !c.listing.empty());
    }
}

TEST(Hostile, PathsThatAreNotDocumentsFailCleanly)
{
    const char* const paths[] = {".", "/dev/null", "no such file.xml", "no such directory/a.xml",
                                 "/proc/self/mem"};
    for (const std::string path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(outcomeOf([&] { return XML::Document(path); }), parsingFailed);
        expectToolOutcome(path, parsingFailed, false);
    }
}

} // namespace
