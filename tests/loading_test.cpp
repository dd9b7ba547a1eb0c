// SPDX-License-Identifier: MIT
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <xml/text_length.hpp>

#include <gtest/gtest.h>

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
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
        EXPECT_EQ(test::loadError(std::string(file)), test::parsingFailed);
    }
}

// No file name holds a NUL byte: the name is not cut there and opened.
TEST(LoadFile, ANameWithANulByteOpensNothing)
{
    const test::TempFile safe("safe.xml", "<a/>");
    EXPECT_EQ(test::loadError(std::string("safe.xml")), test::loaded);
    EXPECT_EQ(test::loadError(std::string("safe.xml\0.txt", 13)), test::parsingFailed);
    EXPECT_EQ(test::loadError(std::string("safe.xml\0", 9)), test::parsingFailed);
}

// libxml2 says why on standard error. libxml2 2.9 is never given empty
// text, and nothing is said; 2.15 parses it, as its xmlParseMemory does, and
// reports the document empty.
TEST(LoadStream, FailuresEndInParsingFailed)
{
    const struct {
        const char* text;
        bool diagnosed;
    } cases[] = {
        {"", test::libxml2::parsesEmptyText},
        {"   ", true},
        {"<a>", true},
        {"<a></b>", true},
        {"text", true},
        {"<a/><b/>", true},
        {"<?xml version='1.0'?>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        const std::string error = test::loadError(test::streamOf(c.text));
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, test::parsingFailed);
        EXPECT_EQ(!diagnostics.empty(), c.diagnosed) << diagnostics;
    }
}

// The capacity of a string made at its size: the size itself under
// libstdc++ (past its short strings); under libc++, one less than an
// allocation rounded up to 16 bytes.
std::size_t capacityMadeAt(std::size_t size) { return std::string(size, 'x').capacity(); }

// Text that comes in pieces (split by references and by child elements) is
// held in a string of its exact size, not one grown piece by piece.
TEST(LoadStream, TextInPiecesIsHeldAtItsExactSize)
{
    std::string xml = "<r>";
    std::string rootText;
    for (int i = 0; i < 300; ++i) {
        xml += "\n    <c>text &amp; more text, then &lt;more&gt;</c>";
        rootText += "\n    ";
    }
    xml += "\n</r>";
    rootText += "\n";
    const XML::Document document(test::streamOf(xml));
    const XML::Element& root = document.getRoot();
    EXPECT_EQ(root.getPcdata(), rootText);
    EXPECT_EQ(root.getPcdata().capacity(), capacityMadeAt(root.getPcdata().size()));
    for (const auto& child : root.getChildren()) {
        ASSERT_EQ(child->getPcdata(), "text & more text, then <more>");
        ASSERT_EQ(child->getPcdata().capacity(), capacityMadeAt(child->getPcdata().size()));
    }
}

TEST(LoadStream, LeavesTheStreamAsItWas)
{
    std::ostringstream in = test::streamOf("<a><b/></a>");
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

// The text is all that was written, as str() has it: past the put position
// after a seekp back, up to the furthest byte written.
TEST(LoadStream, ReadsPastThePutPositionAfterASeekBack)
{
    std::ostringstream in = test::streamOf("<r x='1'/>");
    in.seekp(0);
    in << "<q";
    ASSERT_EQ(in.str(), "<q x='1'/>");
    EXPECT_EQ(test::listingOf(XML::Document(in)), test::listingOfText("<q x='1'/>"));
}

// libxml2 takes the length as an int: 2^32 + 5 cut down to int is 5, and
// the first five bytes could be a document.
TEST(LoadStream, TextLongerThanAnIntIsRefusedNotTruncated)
{
    struct Case {
        std::size_t length;
        bool taken;
    };
    const std::size_t intMax = static_cast<std::size_t>(INT_MAX);
    const Case cases[] = {
        {0, true},
        {intMax, true},
        {intMax + 1, false},
        {(std::size_t{1} << 32) + 5, false},
        {std::numeric_limits<std::size_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(XML::libxml2CanTakeTextOf(c.length), c.taken);
    }
    static_assert(!XML::libxml2CanTakeTextOf((std::size_t{1} << 32) + 5), "");
}

// The same through a stream; and text past 2^30 bytes, which libxml2 reads
// into a buffer that cannot grow past that: it reports running out of memory
// for it, on the way to loading the whole text. It takes 8 GiB of memory and
// some 20 seconds, so it runs only when asked for: loading_test
// --gtest_also_run_disabled_tests --gtest_filter='LoadStream.DISABLED_*'.
TEST(LoadStream, DISABLED_GigabytesOfTextLoadWholeOrAreRefused)
{
    const char* const refused =
        "error : xmldoc: stream text of more than 2,147,483,647 bytes is more than libxml2 can read\n";
    const struct {
        const char* start;
        std::size_t length;
        const char* end;
        const char* error;
        const char* diagnostics;
    } cases[] = {
        {"<a/>", static_cast<std::size_t>(INT_MAX) + 1, "", test::parsingFailed, refused},
        // Cut down to int, the length would leave libxml2 only "<a/>".
        {"<a/>", (std::size_t{1} << 32) + 4, "", test::parsingFailed, refused},
        // The input buffer's report is no sign that memory ran out.
        {"<r>", 1074000000, "<e xml:id='z'/></r>", test::loaded,
         "I/O error : Memory allocation failed : growing input buffer\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::ostringstream stream;
        {
            std::string text = c.start;
            text.resize(c.length - std::strlen(c.end), 'x');
            text += c.end;
            stream.str(text);
            stream.seekp(0, std::ios::end);
        }
        ASSERT_EQ(static_cast<std::size_t>(stream.tellp()), c.length);
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::loadError(stream), c.error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.diagnostics);
    }
}

// The library's own refusals each say why in one line, through libxml2's
// error reporting: on standard error by default, and wherever a program
// sends libxml2's diagnostics otherwise. (Text longer than libxml2 can take,
// the last of them, needs gigabytes: see the disabled test above.)
using test::repeat;

const std::string bigEntity = "<!DOCTYPE r [<!ENTITY a '" + std::string(100000, 'x') +
                              "'><!ENTITY z ''><!ENTITY fan '" + repeat("&z;", 9999) + "'>]>";

struct Refusal {
    const char* reason;
    std::function<std::string()> load;
    // The document loaded, where it is a stream's text.
    std::string text;
};

std::string loadErrorOfText(const std::string& text) { return test::loadError(test::streamOf(text)); }

const std::string valueBeyondTenMillion = bigEntity + "<r v='" + repeat("&a;", 101) + "'/>";
const std::string valuesBeyondHundredMillion =
    bigEntity + "<r>" + repeat("<e v='" + repeat("&a;", 100) + "'/>", 11) + "</r>";
const std::string tooManyReferences = bigEntity + "<r v='" + repeat("&fan;", 1001) + "'/>";

const Refusal refusals[] = {
    {"a file name that holds a NUL byte names no file",
     [] { return test::loadError(std::string("safe.xml\0.txt", 13)); }, ""},
    {"an attribute value of this document expands entities beyond 10,000,000 bytes",
     [] { return loadErrorOfText(valueBeyondTenMillion); }, valueBeyondTenMillion},
    {"attribute values of this document expand entities beyond 100,000,000 bytes",
     [] { return loadErrorOfText(valuesBeyondHundredMillion); }, valuesBeyondHundredMillion},
    {"attribute values of this document expand more than 10,000,000 entity references",
     [] { return loadErrorOfText(tooManyReferences); }, tooManyReferences},
};

// A libxml2 that refuses entity amplification refuses each of these
// documents first, as its xmlParseMemory does.
std::string refusalDiagnostics(const Refusal& refusal)
{
    if (test::libxml2::refusesEntityAmplification && !refusal.text.empty())
        return test::libxml2sOwnOutcome(refusal.text).diagnostics;
    return std::string("error : xmldoc: ") + refusal.reason + "\n";
}

TEST(Refusals, EachSaysWhyOnStandardError)
{
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.reason);
        std::string error;
        const std::string diagnostics = test::standardErrorOf([&] { error = refusal.load(); });
        EXPECT_EQ(error, test::parsingFailed);
        EXPECT_EQ(diagnostics, refusalDiagnostics(refusal));
    }
}

TEST(Refusals, ACaptureKeepsEachInsteadOfStandardError)
{
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.reason);
        const XML::DiagnosticsCapture capture;
        std::string error;
        EXPECT_EQ(test::standardErrorOf([&] { error = refusal.load(); }), "");
        EXPECT_EQ(error, test::parsingFailed);
        std::string texts;
        for (const XML::Diagnostic& diagnostic : capture.diagnostics())
            texts += diagnostic.text;
        EXPECT_EQ(texts, refusalDiagnostics(refusal));
    }
}

template <typename Error> void collectStructured(void* collected, Error* error)
{
    *static_cast<std::string*>(collected) += error->message;
}

TEST(Refusals, GoWhereAProgramSendsLibxml2sDiagnostics)
{
    const Refusal& refusal = refusals[0];
    const std::string line = std::string("xmldoc: ") + refusal.reason + "\n";
    std::string collected;
    xmlSetGenericErrorFunc(&collected, test::collectGeneric);
    EXPECT_EQ(test::standardErrorOf(refusal.load), "");
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // As libxml2 gives it its own diagnostics.
    EXPECT_EQ(collected, test::libxml2::formatsForGenericHandlers ? "error : " + line : line);

    collected.clear();
    xmlSetStructuredErrorFunc(&collected, collectStructured);
    EXPECT_EQ(test::standardErrorOf(refusal.load), "");
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    EXPECT_EQ(collected, line);
}

} // namespace
