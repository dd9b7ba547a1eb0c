// SPDX-License-Identifier: MIT
#include <xml/xml.hpp>

#include <gtest/gtest.h>

#include "libxml2_versions.hpp"
#include <libxml/xmlversion.h>

#include <string>

namespace {

using namespace std::string_literals;

// Picks the expected text for the libxml2 in use: before when the flag is false, replaced when it
// is true.
std::string byVersion(bool asReplacement, const std::string& before, const std::string& replaced)
{
    return asReplacement ? replaced : before;
}

// The texts are std::string, built from s literals where they hold NULs, since a plain literal
// would be cut at the first one.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string escaped;
};

TEST(EncodeEntities, EscapesWithLibxml2sRules)
{
    // Some literals are split because a hex escape takes in every hex digit after it: \xFE
    // followed by b would read as one escape. The overlong pair C0 AF carries the bits of 0x2F,
    // hence &#x2F;, while the stray bytes E2 82 come out as 226 and 130.
    const EscapeCase cases[] = {
        {"markup characters", "a & b < c", "a &amp; b &lt; c"},
        {"greater-than", "x > y", "x &gt; y"},
        {"empty stays empty", "", ""},
        {"quotes are left alone", "\"q\" 'a'", "\"q\" 'a'"},
        {"carriage return becomes a reference", "a\r\nb\tc", "a&#13;\nb\tc"},
        {"non-ASCII becomes character references", "caf\xC3\xA9 \xE2\x82\xAC", "caf&#xE9; &#x20AC;"},
        {"an escaped text escapes again", "&amp;", "&amp;amp;"},
        {"NUL bytes are kept and the runs escaped", "a<\0b&"s, "a&lt;\0b&amp;"s},
        {"leading, trailing and repeated NULs", "\0\0<\0"s, "\0\0&lt;\0"s},
        {"only NULs", "\0"s, "\0"s},
        {"invalid UTF-8 bytes become references to their byte values (2.13: to U+FFFD)",
         "a\xFF\xFE"
         "b\xE2\x82",
         byVersion(test::libxml2::escapesBadUtf8AsReplacement, "a&#255;&#254;b&#226;&#130;",
                   "a&#xFFFD;&#xFFFD;b&#xFFFD;&#xFFFD;")},
        {"an overlong sequence becomes the character it spells (2.13: U+FFFD for each byte)",
         "a\xC0\xAF"
         "b",
         byVersion(test::libxml2::escapesBadUtf8AsReplacement, "a&#x2F;b", "a&#xFFFD;&#xFFFD;b")},
        {"other control characters cannot appear in XML and are dropped (2.15: become U+FFFD)",
         "a\x01"
         "b\x1f"
         "c\x0b"
         "d",
         byVersion(test::libxml2::escapesControlCharactersAsReplacement, "abcd",
                   "a&#xFFFD;b&#xFFFD;c&#xFFFD;d")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // encodeEntities rewrites its argument, so it gets a copy; the result is then checked both
        // as returned and in place.
        std::string text = c.text;
        EXPECT_EQ(XML::encodeEntities(text), c.escaped);
        EXPECT_EQ(text, c.escaped);
    }
}

TEST(EncodeEntities, AnswersItsArgumentSoCallsChain)
{
    std::string text = "<&>";
    std::string& answer = XML::encodeEntities(text);
    // The addresses are compared, as equal text alone would not rule out a copy.
    EXPECT_EQ(&answer, &text);
    // The text was already escaped once above, so these two calls make three: < becomes &lt;, then
    // &amp;lt;, then &amp;amp;lt;.
    EXPECT_EQ(XML::encodeEntities(XML::encodeEntities(text)), "&amp;amp;lt;&amp;amp;amp;&amp;amp;gt;");
}

} // namespace
