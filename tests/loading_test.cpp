// SPDX-License-Identifier: MIT
#include "support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>

namespace {

TEST(Exception, IsACopyableRuntimeError)
{
    static_assert(std::is_base_of<std::runtime_error, XML::Exception>::value, "");
    const XML::Exception original("boom");
    const XML::Exception copy = original;
    EXPECT_STREQ(copy.what(), "boom");
}

TEST(LoadFile, ListsUnderTheFileNameAsGiven)
{
    const test::TempFile file("Mixed Case t.xml", "<a x='1'><b y='2'>hi</b>t</a>");
    const XML::Document document("./Mixed Case t.xml");
    EXPECT_EQ(document.getName(), "./Mixed Case t.xml");
    EXPECT_EQ(test::listingOf(document),
              "File: ./Mixed Case t.xml\nElement a pcdata:t\n--Attribute x value:1\n"
              "--Element b pcdata:hi\n----Attribute y value:2\n");
}

TEST(LoadFile, FailuresEndInParsingFailed)
{
    const test::TempFile empty("empty.xml", "");
    const test::TempFile broken("broken.xml", "<a><b></a>");
    const test::TempFile prologOnly("prolog.xml", "<?xml version='1.0'?><!-- no root -->");
    const char* const files[] = {"missing.xml", "empty.xml", "broken.xml", "prolog.xml", ".", ""};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(test::loadError(std::string(file)), "Document parsing failed");
    }
}

TEST(LoadStream, FailuresEndInParsingFailed)
{
    const char* const texts[] = {"", "   ", "<a>", "<a></b>", "text", "<a/><b/>", "<?xml version='1.0'?>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(test::loadError(test::streamOf(text)), "Document parsing failed");
    }
}

TEST(LoadStream, LeavesTheStreamAsItWas)
{
    std::ostringstream in;
    in << "<a><b/></a>";
    const auto position = in.tellp();
    const XML::Document first(in);
    const XML::Document second(in);
    EXPECT_EQ(in.str(), "<a><b/></a>");
    EXPECT_EQ(in.tellp(), position);
    EXPECT_EQ(test::listingOf(first), test::listingOf(second));
    EXPECT_EQ(first.getName(), "stringstream");
    in << "<!-- appended -->";
    EXPECT_EQ(in.str(), "<a><b/></a><!-- appended -->");
}

TEST(LoadStream, TextBeyondIntLengthIsRefusedNotTruncated)
{
    // A length cut down to int would leave libxml2 a well-formed prefix.
    std::ostringstream in;
    in << "<a/>";
    const std::string spaces(1 << 20, ' ');
    const std::size_t target = static_cast<std::size_t>(INT_MAX) + 1;
    std::size_t written = 4;
    while (written + spaces.size() <= target) {
        in << spaces;
        written += spaces.size();
    }
    in << std::string(target - written, ' ');
    ASSERT_EQ(static_cast<std::size_t>(in.tellp()), target);
    EXPECT_EQ(test::loadError(in), "Document parsing failed");
}

} // namespace
