// SPDX-License-Identifier: MIT
// Documents are built from libxml2's parse events, yet each tree is the one
// libxml2's own tree gives (read by Element's copy), and libxml2 writes the
// same diagnostics as xmlParseFile and xmlParseMemory write for the same
// input: where the events differ from the tree libxml2 would build, this
// shows it.
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The listing and the lines of a Document of `source`, or the failure it
// ends in.
struct Outcome {
    // On failure both members hold the exception's message, so a load that fails can match
    // libxml2's outcome only where that is the same failure.
    std::string listing;
    std::string lines;
};

// `Source` is what an XML::Document constructor takes: the tests pass a stream or a file's path.
// Only an XML::Exception becomes an outcome; another exception, such as std::bad_alloc, passes on
// to the test and fails it.
template <typename Source> Outcome outcomeOf(const Source& source)
{
    try {
        const XML::Document document(source);
        // Both strings are built while the document is still alive, since it is destroyed at the
        // end of the try block.
        return {test::listingOf(document), test::linesOf(document.getRoot())};
    } catch (const XML::Exception& e) {
        return {e.what(), e.what()};
    }
}

// The counterpart of outcomeOf for XML::Document::fromText. It answers the listing or the failure
// message alone, so a caller has no lines to compare for this way of loading.
std::string outcomeOfText(const std::string& xml)
{
    try {
        return test::listingOf(XML::Document::fromText(xml));
    } catch (const XML::Exception& e) {
        return e.what();
    }
}

// `path` has to name a file whose content is `xml`: the file and the text are parsed separately,
// and each result is compared with libxml2's for the same kind of input.
void expectLibxml2sDiagnostics(const std::string& path, const std::string& xml)
{
    const test::Diagnostics expected = test::libxml2DiagnosticsOf(path, xml);
    const test::Diagnostics got = test::libraryDiagnosticsOf(path, xml);
    EXPECT_EQ(got.file, expected.file);
    EXPECT_EQ(got.text, expected.text);
    EXPECT_EQ(got.fileReported.structured, expected.fileReported.structured);
    EXPECT_EQ(got.fileReported.lastError, expected.fileReported.lastError);
    EXPECT_EQ(got.textReported.structured, expected.textReported.structured);
    EXPECT_EQ(got.textReported.lastError, expected.textReported.lastError);
    // A capture keeps what reached standard error, placed as libxml2 places
    // its errors, and lets none of it through.
    EXPECT_EQ(got.fileCaptured.text, got.file);
    EXPECT_EQ(got.textCaptured.text, got.text);
    EXPECT_EQ(got.fileCaptured.places, expected.fileReported.places);
    EXPECT_EQ(got.textCaptured.places, expected.textReported.places);
    EXPECT_EQ(got.fileCaptured.standardError, "");
    EXPECT_EQ(got.textCaptured.standardError, "");
}

// Each parse once: the stream's outcome and its diagnostics come from one
// load, and the same text's through fromText from another.
void expectLibxml2sTreeAndDiagnostics(const std::string& xml)
{
    // Nothing about the expected tree or messages is written down in the tests: libxml2 parses the
    // same text here, so the expectation follows the libxml2 the test is linked with.
    const test::Libxml2sOutcome expected = test::libxml2sOwnOutcome(xml);
    // Filled from inside the lambdas, because standardErrorOf answers the diagnostics. The file's
    // load further down overwrites it, so the checks of the stream's outcome have to come before
    // that.
    Outcome outcome;
    const std::string diagnostics = test::standardErrorOf([&] { outcome = outcomeOf(test::streamOf(xml)); });
    EXPECT_EQ(outcome.listing, expected.listingOrFailure());
    EXPECT_EQ(outcome.lines, expected.linesOrFailure());
    EXPECT_EQ(diagnostics, expected.diagnostics);
    // This load is made again only for what a capture collects; its outcome was checked above and
    // is dropped.
    const test::Captured captured = test::capturedOf([&] { outcomeOf(test::streamOf(xml)); });
    EXPECT_EQ(captured.text, expected.diagnostics);
    EXPECT_EQ(captured.places, test::placesOf([&] { test::parsedByLibxml2(xml); }));
    EXPECT_EQ(captured.standardError, "");
    std::string fromText;
    // The load runs while this check's argument is evaluated, so `fromText` is filled only once
    // this statement is done, and the check after it depends on that order.
    EXPECT_EQ(test::standardErrorOf([&] { fromText = outcomeOfText(xml); }), expected.diagnostics);
    EXPECT_EQ(fromText, expected.listingOrFailure());
    const test::TempFile file("parse_events_test.xml", xml);
    const std::string fileDiagnostics = test::standardErrorOf([&] { outcome = outcomeOf(file.path()); });
    // The file needs an expectation of its own: libxml2 starts a message with the file's name
    // where it has one, and with "Entity" for a document in memory, so the stream's diagnostics
    // would not match.
    const test::Libxml2sOutcome expectedOfFile = test::libxml2sOwnOutcomeOfFile(file.path());
    EXPECT_EQ(fileDiagnostics, expectedOfFile.diagnostics);
    // Where the load failed, the lines are the failure's message, so this check covers a file that
    // does not parse as well.
    EXPECT_EQ(outcome.lines, expectedOfFile.linesOrFailure());
    const test::Captured fileCaptured = test::capturedOf([&] { test::loadError(file.path()); });
    EXPECT_EQ(fileCaptured.text, expectedOfFile.diagnostics);
    EXPECT_EQ(fileCaptured.places, test::placesOf([&] { test::ParsedDoc(xmlParseFile(file.path().c_str())); }));
    EXPECT_EQ(fileCaptured.standardError, "");
}

struct Trap {
    const char* what;
    // A std::string and not a literal, since some documents are put together at run time. The two
    // on depth nest 254 and 255 `r` elements, so the entity's `x` is the 255th level in one and
    // the 256th in the other.
    std::string xml;
};

// Where libxml2's events and its tree part ways.
const Trap traps[] = {
    {"an entity's content, parsed at its first reference by a context of its own",
     "<!DOCTYPE r [<!ENTITY e \"<x a='1'>in &amp; out</x>tail\">]><r a='&e;'>a&e;b&e;c</r>"},
    {"an entity read by an attribute after its content was parsed",
     "<!DOCTYPE r [<!ENTITY e 'text'><!ENTITY f '[&e;]'>]><r><s>&f;</s><t v='&f;'/></r>"},
    {"an entity read by an attribute after its content was parsed, referring to one a DTD value checked first",
     "<!DOCTYPE r [<!ENTITY i \"I\"><!ENTITY o \"&i;\"><!ATTLIST q d CDATA \"&i;\">]>"
     "<r>&o;<c x=\"&o;\"/><c y=\"&i;\"/></r>"},
    {"an entity's content that is not well balanced", "<!DOCTYPE r [<!ENTITY e \"<x>\">]><r>&e;</r>"},
    {"an entity's content with an undeclared entity",
     "<!DOCTYPE r SYSTEM 'none.dtd' [<!ENTITY e 'a&u;b'>]><r v='&e;'>&e;</r>"},
    {"attributes defaulted from the DTD",
     "<!DOCTYPE r [<!ATTLIST r d CDATA 'def' p:q CDATA 'x'><!ATTLIST s xmlns:n CDATA #FIXED 'urn:n'>]>"
     "<r a='1'><s n:b='2'/></r>"},
    {"undeclared prefixes on elements and attributes",
     "<p:r q:a='1' b='2'><p:s xmlns:p='urn:p' p:c='3'/></p:r>"},
    {"namespace declarations are not attributes",
     "<r xmlns='urn:d' xmlns:p='urn:p' p:a='1' a='2'><p:s xmlns=''/></r>"},
    {"raw attribute values: character references, predefined entities, a reference to '&'",
     "<!DOCTYPE r [<!ENTITY e 'E'>]><r a='x&#38;y' b='&e;&#38;&amp;&#65;&lt;' c='&#38;&#38;' d='\t&#9;\n'/>"},
    {"text in many pieces, split at references and buffer edges",
     "<!DOCTYPE r [<!ENTITY e 'E'>]><r>" + std::string(70000, 'a') + "&amp;&#66;&e;" +
         std::string(70000, 'c') + "<![CDATA[cdata]]>" + std::string(5000, 'd') + "<!--c-->e<?pi x?>f</r>"},
    {"text in pieces around children whose text comes in pieces",
     "<r>a&amp;b<s>c&amp;d<t>e&amp;f</t>g<u/>h</s>i&amp;j<v>k</v>l<w>m&amp;n</w></r>"},
    {"an xml:id that is not an NCName", "<r xml:id='0bar'/>"},
    {"an xml:id with a reference", "<!DOCTYPE r [<!ENTITY e 'E'>]><r xml:id='&e;'><s xml:id='a&amp;b'/></r>"},
    {"an xml:id defined twice", "<r><a xml:id='bar'/><b xml:id='bar'/></r>"},
    {"an attribute declared ID, defined twice",
     "<!DOCTYPE r [<!ATTLIST e i ID #IMPLIED><!ATTLIST p:e i ID #IMPLIED>]>"
     "<r xmlns:p='urn:p'><e i='bar'/><e i='bar'/><p:e i='baz'/><p:e i='baz'/></r>"},
    {"attributes declared ID only with a prefix, defined twice",
     "<!DOCTYPE r [<!ATTLIST p:e i ID #IMPLIED><!ATTLIST f p:j ID #IMPLIED>]><r xmlns:p='urn:p'>"
     "<p:e i='baz'/><p:e i='baz'/><e i='baz'/><f p:j='qux'/><f p:j='qux'/><f j='qux'/></r>"},
    {"an ID declared through a parameter entity, after other declarations, defined twice",
     "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA #IMPLIED r IDREF #IMPLIED>"
     "<!ENTITY % d '<!ATTLIST e i ID #IMPLIED>'>%d;]><r a='1' r='x'><e i='x'/><e i='x'/></r>"},
    {"empty ID values", "<!DOCTYPE r [<!ATTLIST e i ID #IMPLIED>]><r xml:id=''><e i=''/><e i=''/></r>"},
    {"an ID and an xml:id of one value",
     "<!DOCTYPE r [<!ATTLIST e i ID #IMPLIED>]><r><e i='x'/><f xml:id='x'/></r>"},
    {"an attribute declared ID with a prefix that is not declared, defined twice",
     "<!DOCTYPE r [<!ATTLIST e q:i ID #IMPLIED>]><r><e q:i='a'/><e q:i='a'/></r>"},
    {"an id of another prefix than xml, not an NCName", "<r xmlns:p='urn:p' p:id='1x'/>"},
    {"an element in an entity whose prefix is declared outside it",
     "<!DOCTYPE r [<!ENTITY e \"<p:x/><y/>\">]><r xmlns:p='urn:p' xmlns='urn:d'>&e;</r>"},
    {"an entity's element as deep as libxml2's limit, counting the document's elements",
     "<!DOCTYPE r [<!ENTITY e '<x/>'>]>" + test::repeat("<r>", 254) + "&e;" + test::repeat("</r>", 254)},
    {"an entity's element past libxml2's limit, counting the document's elements",
     "<!DOCTYPE r [<!ENTITY e '<x/>'>]>" + test::repeat("<r>", 255) + "&e;" + test::repeat("</r>", 255)},
    {"references outside and inside the prolog, comments and PIs around the root",
     "<?xml version='1.0'?><!-- a --><?pi a?><!DOCTYPE r [<!-- in the DTD --><?dtd pi?>"
     "<!ENTITY e 'E'>]><!-- b --><r>&e;</r><!-- c --><?pi b?>"},
    {"an xml:id with blanks around it, which are not part of the name", "<r xml:id=' a '/>"},
    {"start tags over several lines, libxml2's node having the line where each ends",
     "<?xml version='1.0'?>\n<!DOCTYPE r [\n<!ENTITY e '\n<x>\n</x>\n'>\n]>\n<r\n a='1'\n>\n<s/><t\n\n/>&e;\n"
     "<u\r\nb='&#10;'\r>\n<![CDATA[\n]]><!--\n-->\n<v\n>&e;<w/></v></u></r>"},
    {"more xml:id errors than libxml2 reports for one parse",
     "<r>" + test::repeat("<e xml:id='0'/>", 101) + "</r>"},
    {"an xml:id of one value twice, through an entity",
     "<!DOCTYPE r [<!ENTITY e 'E'>]><r><a xml:id='a&e;'/><b xml:id='a&e;'/></r>"},
};

TEST(ParseEvents, EachTrapGivesLibxml2sTreeAndDiagnostics)
{
    for (const auto& trap : traps) {
        // The EXPECT checks do not stop the loop, so one run can report several traps, and this
        // puts the trap's description beside each failure.
        SCOPED_TRACE(trap.what);
        expectLibxml2sTreeAndDiagnostics(trap.xml);
    }
}

// libxml2's limit on one text node counts the pieces it coalesces: text and
// CDATA each, split by anything else.
TEST(ParseEvents, TextNodeLimitCountsWhatLibxml2Coalesces)
{
    // libxml2 refuses a text node of more than 10,000,000 bytes by default. One half stays below
    // that, while two halves that count as one text come to 12,000,000 and pass it.
    const std::string half(6000000, 'x');
    const std::string cases[] = {
        "<r>" + half + "&amp;" + half + "</r>",
        "<r>" + half + "<!---->" + half + "</r>",
        "<r><![CDATA[" + half + "]]><![CDATA[" + half + "]]></r>",
        "<r><![CDATA[" + half + "]]>" + half + "</r>",
        "<r>" + half + "<s/>" + half + "</r>",
        "<r>" + half + "<s>" + half + "</s>" + half + "</r>",
        "<r>" + half + "<?pi?>" + half + "</r>",
        "<!DOCTYPE r [<!ENTITY e 'E'>]><r>" + half + "&e;" + half + "</r>",
    };
    for (const auto& xml : cases) {
        // Each document has over 12 million bytes, so only its start goes into the message of a
        // failure.
        SCOPED_TRACE(xml.substr(0, 60));
        expectLibxml2sTreeAndDiagnostics(xml);
    }
}

TEST(ParseEvents, EveryShippedDocumentGivesLibxml2sDiagnosticsAndLines)
{
    // The source directory is put in front, so the working directory does not matter. The iterator
    // does not descend into subdirectories, and it throws if a directory is missing, which fails
    // the test.
    for (const char* directory : {"tests/corpus", "examples"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(XMLDOC_SOURCE_DIR) + "/" + directory)) {
            if (entry.path().extension() != ".xml")
                continue;
            SCOPED_TRACE(entry.path().string());
            expectLibxml2sDiagnostics(entry.path().string(), test::slurpFile(entry.path().string()));
            // The check above compares diagnostics only; this loads the file once more to compare
            // the line of each element, or the failure.
            EXPECT_EQ(outcomeOf(entry.path().string()).lines,
                      test::libxml2sOwnOutcomeOfFile(entry.path().string()).linesOrFailure());
        }
    }
}

// Small documents drawn at random from the constructs above, some of them
// cut short or with a byte changed, so that libxml2 meets its errors in every
// place.
std::string randomDocument(std::mt19937& random)
{
    // Gives 0 to n - 1, so `n` must not be 0. The standard fixes the numbers std::mt19937 yields
    // but not those of its distributions, so taking the remainder keeps the documents the same
    // with another standard library.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Whether a piece is an error depends on the draws around it: `&e;`, `&f;` and `&m;` are
    // declared only if the DTD is drawn, and `p:` only if the root or the element itself declares
    // it. `&u;` and `q:` are never declared, and an id drawn twice makes a duplicate.
    static const char* const pieces[] = {
        "text",
        " ",
        "\n  ",
        "&amp;",
        "&#65;",
        "&#x42;",
        "&e;",
        "&f;",
        "&m;",
        "&u;",
        "<![CDATA[c]]>",
        "<!-- c -->",
        "<?pi d?>",
        "<x/>",
        "<p:x/>",
        "<q:x/>",
        "<x a='1'/>",
        "<x a='&e;'/>",
        "<x a='&f;&#38;'/>",
        "<x xml:id='i1'/>",
        "<x xml:id='1i'/>",
        "<x id='d1'/>",
        "<x p:a='v'/>",
        "<x q:a='v'/>",
        "<y>t</y>",
        "<x xmlns:p='urn:p' p:b='&e;'/>",
        "<x b='\t\n&lt;'/>",
    };
    std::string xml = pick(4) == 0 ? "" : "<?xml version='1.0'?>";
    // Two documents in three get the DTD. Adding, removing or reordering a draw anywhere in this
    // function changes the documents that follow from the same seed.
    if (pick(3) != 0)
        xml += "<!DOCTYPE r [<!ENTITY e 'E&amp;'><!ENTITY f '[&e;]'><!ENTITY m '<y>&e;</y>'>"
               "<!ATTLIST x id ID #IMPLIED d CDATA 'def'>]>";
    xml += pick(2) == 0 ? "<r xmlns:p='urn:p'>" : "<r>";
    // Draws 0 to 11 pieces, with repeats. With none the root is empty, which is still a document
    // to compare.
    for (std::size_t n = pick(12); n > 0; --n)
        xml += pieces[pick(std::size(pieces))];
    xml += "</r>";
    // Four of the six values leave the document whole, so about one in six is cut and one in six
    // has a byte replaced.
    switch (pick(6)) {
    case 0:
        // The new length is at most size - 1, so at least one byte goes, and at 0 the document is
        // empty. The size itself is never 0 here, as the root's tags are there by now.
        xml.resize(pick(xml.size()));
        break;
    case 1:
        // The literal has six characters before its terminating null, so an index of 0 to 5 never
        // reaches that null. The last, 0x80, is not valid UTF-8 after an ASCII character. The
        // right side is evaluated first, so the byte is drawn before its position.
        xml[pick(xml.size())] = "<>&'\"\x80"[pick(6)];
        break;
    default:
        break;
    }
    return xml;
}

TEST(ParseEvents, GeneratedDocumentsGiveLibxml2sTreeAndDiagnostics)
{
    // The fixed seed gives the same 300 documents on every run, and the trace shows the whole
    // document, so a failure can be repeated on its own.
    std::mt19937 random(20261230);
    for (int i = 0; i < 300; ++i) {
        const std::string xml = randomDocument(random);
        SCOPED_TRACE(xml);
        expectLibxml2sTreeAndDiagnostics(xml);
    }
}

// A program may change libxml2's defaults for its own parses; documents are
// still parsed with libxml2's documented defaults. libxml2 2.15 deprecates
// these settings, but a program can still set them, as this test does.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
// Changes libxml2's defaults around each test that uses it, so that a document parsed with them by
// mistake would differ from the expected one.
class ProgramWideDefaults : public testing::Test {
protected:
    void SetUp() override
    {
        // Each of these functions sets the new value and returns the old one, so saving and
        // changing are one step. The two variables are only read here, which has to happen before
        // they are assigned below.
        saved = {xmlSubstituteEntitiesDefault(1), xmlKeepBlanksDefault(0),
                 xmlPedanticParserDefault(1),     xmlLineNumbersDefault(1),
                 xmlLoadExtDtdDefaultValue,       xmlDoValidityCheckingDefaultValue};
        xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
        xmlDoValidityCheckingDefaultValue = 1;
    }
    // GoogleTest runs this after a failed test body too, so the changed defaults do not reach
    // later tests in the same process.
    void TearDown() override
    {
        xmlSubstituteEntitiesDefault(saved[0]);
        xmlKeepBlanksDefault(saved[1]);
        xmlPedanticParserDefault(saved[2]);
        xmlLineNumbersDefault(saved[3]);
        xmlLoadExtDtdDefaultValue = saved[4];
        xmlDoValidityCheckingDefaultValue = saved[5];
    }

private:
    // Held by position: entity substitution, blanks, pedantic, line numbers, external DTD,
    // validation. SetUp and TearDown must keep the same order.
    std::vector<int> saved;
};

TEST_F(ProgramWideDefaults, DoNotReachTheDocument)
{
    // If the external entity were read and substituted, these words would appear as text of `r`,
    // where the listing expects none.
    const test::TempFile secret("parse_events_test.secret", "the secret");
    // Read, it would add a default and make libxml2 report its error.
    const test::TempFile dtd("parse_events_test.dtd", "<!ATTLIST r fetched CDATA 'yes'><!broken");
    const struct {
        const char* what;
        std::string xml;
        // The listing without its first line, which the loop adds. In the case about blanks, `r`
        // has one blank before `x` and one after it, so two follow "pcdata:", and `x` keeps its
        // own. The entity's `y` has no line there, because the reference is not replaced by its
        // content.
        const char* listing;
    } cases[] = {
        {"an external entity is not read",
         "<!DOCTYPE r [<!ENTITY x SYSTEM 'parse_events_test.secret'>]><r>&x;</r>", "Element r pcdata:\n"},
        {"an external DTD is not read", "<!DOCTYPE r SYSTEM 'parse_events_test.dtd'><r/>",
         "Element r pcdata:\n"},
        {"an entity's content keeps its blanks",
         "<!DOCTYPE r [<!ENTITY e '<y> </y>'>]><r a='&#38;'> <x> </x> &e;</r>",
         "Element r pcdata:  \n--Attribute a value:&\n--Element x pcdata: \n"},
        {"no pedantic warnings, in the document or in an entity",
         "<!DOCTYPE r [<!ENTITY e \"<y xml:lang='0-0' xmlns:q='rel'/>\">]><r xml:lang='0-0' "
         "xmlns:p='rel'>&e;</r>",
         "Element r pcdata:\n--Attribute lang value:0-0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string listing;
        const std::string diagnostics = test::standardErrorOf([&] { listing = test::listingOfText(c.xml); });
        EXPECT_EQ(listing, std::string("File: stringstream\n") + c.listing);
        // Silence matters as much as the tree: with validation on, libxml2 would complain of these
        // documents, whose elements are not declared, even where the listing came out the same.
        EXPECT_EQ(diagnostics, "");
    }
    // The program's own settings are back once the document is loaded.
    EXPECT_EQ(xmlSubstituteEntitiesDefault(1), 1);
    EXPECT_EQ(xmlKeepBlanksDefault(0), 0);
    EXPECT_EQ(xmlPedanticParserDefault(1), 1);
    EXPECT_EQ(xmlLoadExtDtdDefaultValue, XML_DETECT_IDS | XML_COMPLETE_ATTRS);
    EXPECT_EQ(xmlDoValidityCheckingDefaultValue, 1);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace
