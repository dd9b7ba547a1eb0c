// SPDX-License-Identifier: MIT
// A DiagnosticsCapture keeps the diagnostics of its thread's loads while it
// lives, and only those; the program's own libxml2 handlers are left as the
// program set them. That each text is libxml2's own and each place libxml2's
// structured error's is shown by parse_events_test and hostile_test.
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const std::string malformed = "<a>\n<b></a>";

std::string textsOf(const XML::DiagnosticsCapture& capture)
{
    std::string texts;
    for (const XML::Diagnostic& diagnostic : capture.diagnostics())
        texts += diagnostic.text;
    return texts;
}

TEST(Capture, KeepsEachDiagnosticWithItsLevelAndLine)
{
    const XML::DiagnosticsCapture capture;
    std::string error;
    EXPECT_EQ(test::standardErrorOf([&] { error = test::loadError(test::streamOf(malformed)); }), "");
    EXPECT_EQ(error, test::parsingFailed);
    ASSERT_FALSE(capture.diagnostics().empty());
    const XML::Diagnostic& first = capture.diagnostics().front();
    EXPECT_EQ(first.level, XML::Diagnostic::Level::error);
    EXPECT_EQ(first.line, 2);
    EXPECT_NE(first.text.find("Opening and ending tag mismatch: b line 2 and a\n"), std::string::npos)
        << first.text;

    const XML::DiagnosticsCapture warnings;
    EXPECT_EQ(test::listingOfText("<r xmlns='rel'/>"), "File: stringstream\nElement r pcdata:\n");
    ASSERT_EQ(warnings.diagnostics().size(), 1U);
    EXPECT_EQ(warnings.diagnostics()[0].level, XML::Diagnostic::Level::warning);
    EXPECT_EQ(warnings.diagnostics()[0].line, 1);
}

TEST(Capture, TheInnermostKeepsThemUntilItEnds)
{
    const XML::DiagnosticsCapture outer;
    {
        const XML::DiagnosticsCapture inner;
        test::loadError(test::streamOf(malformed));
        EXPECT_FALSE(inner.diagnostics().empty());
        EXPECT_TRUE(outer.diagnostics().empty());
    }
    test::loadError(test::streamOf(malformed));
    EXPECT_FALSE(outer.diagnostics().empty());
}

TEST(Capture, EndsWhereItsCaptureEnds)
{
    const std::string alone = test::standardErrorOf([] { test::loadError(test::streamOf(malformed)); });
    ASSERT_NE(alone, "");
    std::string after;
    std::string texts;
    const std::string written = test::standardErrorOf([&] {
        {
            const XML::DiagnosticsCapture capture;
            test::loadError(test::streamOf(malformed));
            texts = textsOf(capture);
        }
        after = test::standardErrorOf([] { test::loadError(test::streamOf(malformed)); });
    });
    EXPECT_EQ(written, "");
    EXPECT_EQ(texts, alone);
    EXPECT_EQ(after, alone);
}

template <typename Error> void countStructured(void* count, Error* /*error*/) { ++*static_cast<int*>(count); }

// The capture takes the thread's handlers for a load, and gives the
// program's back.
TEST(Capture, LeavesTheProgramsHandlersAsItSetThem)
{
    std::string generic;
    xmlSetGenericErrorFunc(&generic, test::collectGeneric);
    {
        const XML::DiagnosticsCapture capture;
        test::loadError(test::streamOf(malformed));
        EXPECT_FALSE(capture.diagnostics().empty());
    }
    EXPECT_EQ(generic, "");
    test::loadError(test::streamOf(malformed));
    EXPECT_NE(generic, "");
    xmlSetGenericErrorFunc(nullptr, nullptr);

    int structured = 0;
    xmlSetStructuredErrorFunc(&structured, countStructured);
    {
        const XML::DiagnosticsCapture capture;
        test::loadError(test::streamOf(malformed));
    }
    EXPECT_EQ(structured, 0);
    test::loadError(test::streamOf(malformed));
    EXPECT_GT(structured, 0);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// Another thread's loads keep going to that thread's handlers.
TEST(Capture, KeepsOnlyItsThreadsDiagnostics)
{
    const XML::DiagnosticsCapture capture;
    int elsewhere = 0;
    std::thread other([&elsewhere] {
        xmlSetStructuredErrorFunc(&elsewhere, countStructured);
        test::loadError(test::streamOf(malformed));
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    });
    other.join();
    EXPECT_GT(elsewhere, 0);
    EXPECT_TRUE(capture.diagnostics().empty());
}

// Element's copy of libxml2's tree says why it refuses one as a load does.
TEST(Capture, KeepsTheRefusalOfAnElementCopy)
{
    // Where libxml2 refuses entity amplification itself, these comments make
    // room for the value.
    const std::string room =
        test::libxml2::refusesEntityAmplification ? test::repeat("<!--" + std::string(1000000, ' ') + "-->", 3) : "";
    const std::string xml = "<!DOCTYPE r [<!ENTITY a '" + std::string(100000, 'x') + "'>]>" + room + "<r v='" +
                            test::repeat("&a;", 101) + "'/>";
    const test::ParsedDoc doc = test::parsedByLibxml2(xml);
    ASSERT_NE(doc, nullptr);
    const XML::DiagnosticsCapture capture;
    std::string error;
    EXPECT_EQ(test::standardErrorOf([&] {
                  try {
                      const XML::Element root(xmlDocGetRootElement(doc.get()));
                  } catch (const XML::Exception& e) {
                      error = e.what();
                  }
              }),
              "");
    EXPECT_EQ(error, test::parsingFailed);
    ASSERT_EQ(capture.diagnostics().size(), 1U);
    EXPECT_EQ(capture.diagnostics()[0].text,
              "error : xmldoc: an attribute value of this document expands entities beyond 10,000,000 bytes\n");
    EXPECT_EQ(capture.diagnostics()[0].line, 0);
}

} // namespace
