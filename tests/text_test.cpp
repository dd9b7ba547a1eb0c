// SPDX-License-Identifier: MIT
// Document::fromText: text in memory loads as the same text written to a
// stream does, read from the view alone.
#include "support.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A name is a file name, whatever it is given as; text comes in only through
// fromText, which answers a Document itself.
static_assert(std::is_constructible_v<XML::Document, const char*>);
static_assert(std::is_constructible_v<XML::Document, std::string>);
static_assert(!std::is_constructible_v<XML::Document, std::string_view>);
static_assert(std::is_same_v<decltype(XML::Document::fromText("")), XML::Document>);

template <typename Load> std::string outcomeOf(Load load)
{
    try {
        return test::listingOf(load());
    } catch (const XML::Exception& e) {
        return e.what();
    }
}

// The outcome of a load, what it writes to standard error and what it
// reports to a program.
struct Load {
    std::string outcome;
    std::pair<std::string, test::Reported> diagnostics;
};

template <typename Make> Load loadOf(Make make)
{
    Load load;
    load.diagnostics = test::diagnosticsOf([&] { load.outcome = outcomeOf(make); });
    return load;
}

Load streamLoadOf(const std::string& xml)
{
    return loadOf([&] { return XML::Document(test::streamOf(xml)); });
}

Load textLoadOf(std::string_view text)
{
    return loadOf([text] { return XML::Document::fromText(text); });
}

void expectSameLoad(const Load& got, const Load& expected)
{
    EXPECT_EQ(got.outcome, expected.outcome);
    EXPECT_EQ(got.diagnostics.first, expected.diagnostics.first);
    EXPECT_EQ(got.diagnostics.second.structured, expected.diagnostics.second.structured);
    EXPECT_EQ(got.diagnostics.second.lastError, expected.diagnostics.second.lastError);
}

std::vector<std::string> shippedDocuments()
{
    std::vector<std::string> documents;
    for (const char* directory : {"tests/corpus", "examples"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(XMLDOC_SOURCE_DIR) + "/" + directory))
            if (entry.path().extension() == ".xml")
                documents.push_back(test::slurpFile(entry.path().string()));
    return documents;
}

TEST(LoadText, GivesTheStreamConstructorsOutcomeTreeAndDiagnostics)
{
    std::vector<std::string> cases = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "text",
        "<a/><b/>",
        "<?xml version='1.0'?>",
        std::string("<a\0/>", 5),
        "<!DOCTYPE r [<!ENTITY e \"<x a='1'>in &amp; out</x>tail\">]><r a='&e;'>a&e;b&e;c</r>",
        "<r><a xml:id='bar'/><b xml:id='bar'/></r>",
        "<r>" + std::string(70000, 'a') + "&amp;" + std::string(70000, 'c') + "</r>",
        // Past libxml2's limit on one text node.
        "<r>" + std::string(10000001, 'x') + "</r>",
        "<!DOCTYPE r [<!ENTITY z ''><!ENTITY fan '" + test::repeat("&z;", 9999) + "'>]><r v='" +
            test::repeat("&fan;", 1001) + "'/>",
    };
    for (std::string& document : shippedDocuments())
        cases.push_back(std::move(document));
    ASSERT_GT(cases.size(), 20U);
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 80));
        expectSameLoad(textLoadOf(xml), streamLoadOf(xml));
    }
}

TEST(LoadText, ListsUnderTheNameGiven)
{
    const std::string text = "<a x='1'/>";
    const XML::Document unnamed = XML::Document::fromText(text);
    EXPECT_EQ(unnamed.getName(), "stringstream");
    EXPECT_EQ(test::listingOf(unnamed), test::listingOfText(text));
    const XML::Document named = XML::Document::fromText(text, "settings.xml");
    EXPECT_EQ(named.getName(), "settings.xml");
    EXPECT_EQ(test::listingOf(named), "File: settings.xml\nElement a pcdata:\n--Attribute x value:1\n");
}

// An anonymous mapping: pages of zeros that take memory only once written.
class Mapping {
public:
    explicit Mapping(std::size_t size, int protection = PROT_READ | PROT_WRITE) : size_(size)
    {
        void* const at = mmap(nullptr, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bytes_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
    }
    ~Mapping()
    {
        if (bytes_ != nullptr)
            munmap(bytes_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    // Null when the mapping could not be made.
    char* bytes() const { return bytes_; }

private:
    std::size_t size_;
    char* bytes_;
};

// Each view is followed by bytes that would change the outcome if read: the
// text around it in one buffer, the end of an allocation (which ASan
// watches), a page that cannot be read.
TEST(LoadText, ReadsNoBytePastTheView)
{
    const std::string buffer = "<r>garbage</r><r>in &amp; out</r><<<<";
    const std::string_view whole(buffer);
    for (const std::string_view view : {whole.substr(14, 19), whole.substr(14, 18), whole.substr(0, 14)}) {
        SCOPED_TRACE(view);
        expectSameLoad(textLoadOf(view), streamLoadOf(std::string(view)));
    }

    const std::string text = "<r>in</r";
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    expectSameLoad(textLoadOf({exact.get(), text.size()}), streamLoadOf(text));

    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const Mapping pages(2 * page);
    ASSERT_NE(pages.bytes(), nullptr);
    ASSERT_EQ(mprotect(pages.bytes() + page, page, PROT_NONE), 0);
    char* const start = pages.bytes() + page - text.size();
    std::memcpy(start, text.data(), text.size());
    expectSameLoad(textLoadOf({start, text.size()}), streamLoadOf(text));
}

// An empty view may point nowhere at all.
TEST(LoadText, AnEmptyViewIsAnEmptyStream)
{
    const Load expected = streamLoadOf("");
    EXPECT_EQ(expected.outcome, test::parsingFailed);
    const char* const text = "<a/>";
    for (const std::string_view view :
         {std::string_view(), std::string_view(text, 0), std::string_view(text + 4)}) {
        SCOPED_TRACE(static_cast<const void*>(view.data()));
        expectSameLoad(textLoadOf(view), expected);
    }
}

// As a stream's text is (LoadStream.DISABLED_GigabytesOfTextLoadWholeOrAreRefused),
// without the gigabytes: the pages are mapped, not written. Cut down to an
// int, the longer length would leave libxml2 only "<a/>".
TEST(LoadText, TextLongerThanAnIntIsRefusedAsAStreamsIs)
{
    const std::size_t lengths[] = {static_cast<std::size_t>(INT_MAX) + 1, (std::size_t{1} << 32) + 4};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const Mapping text(length);
        ASSERT_NE(text.bytes(), nullptr);
        std::memcpy(text.bytes(), "<a/>", 4);
        std::string error;
        const std::string diagnostics = test::standardErrorOf([&] {
            error = outcomeOf([&] { return XML::Document::fromText({text.bytes(), length}); });
        });
        EXPECT_EQ(error, test::parsingFailed);
        EXPECT_EQ(
            diagnostics,
            "error : xmldoc: stream text of more than 2,147,483,647 bytes is more than libxml2 can read\n");
    }
}

TEST(LoadFile, ANameGivenAsTextIsStillAFileName)
{
    const test::TempFile file("t.xml", "<f/>");
    const XML::Document fromLiteral("t.xml");
    const XML::Document fromString(std::string("t.xml"));
    for (const XML::Document* document : {&fromLiteral, &fromString})
        EXPECT_EQ(test::listingOf(*document), "File: t.xml\nElement f pcdata:\n");
}

} // namespace
