// SPDX-License-Identifier: MIT
// Fails every allocation in turn, ours (operator new) and libxml2's
// (xmlMemSetup), and checks that each run ends in the right result or a clean
// failure, with nothing left allocated. valgrind replaces operator new unless
// run with --soname-synonyms=somalloc=nouserintercepts.
#include "libxml2_versions.hpp"
#include "allocation_support.hpp"
#include "discarding_stream.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const inventory = "<?xml version='1.0'?>\n"
                              "<!-- inventory -->\n"
                              "<!DOCTYPE shop [<!ENTITY town 'Lyon'>]>\n"
                              "<shop id='s1' city='&town;'>\n"
                              "  <item n='1' kind='tool'>hammer<note>heavy</note> &amp; nails</item>\n"
                              "  <item n='2'>saw</item>\n"
                              "  <box><box><box deep='yes'>inner</box></box></box>\n"
                              "  <empty e=''/>\n"
                              "</shop>\n";

const char* const inventoryAnswers = "Element shop pcdata:\n  \n  \n  \n  \n\n"
                                     "--Attribute id value:s1\n"
                                     "--Attribute city value:Lyon\n"
                                     "--Element item pcdata:hammer & nails\n"
                                     "----Attribute n value:1\n"
                                     "----Attribute kind value:tool\n"
                                     "----Element note pcdata:heavy\n"
                                     "--Element item pcdata:saw\n"
                                     "----Attribute n value:2\n"
                                     "--Element box pcdata:\n"
                                     "----Element box pcdata:\n"
                                     "------Element box pcdata:inner\n"
                                     "--------Attribute deep value:yes\n"
                                     "--Element empty pcdata:\n"
                                     "----Attribute e value:\n"
                                     "s1|hammer & nails|1||";

// Text, an attribute value and a name long enough that libxml2 grows its
// input, text, value and name buffers while parsing them.
std::string largeDocument()
{
    return "<large v='" + std::string(5000, 'v') + "&amp;" + std::string(3000, 'w') + "'>" +
           std::string(20000, 't') + "<" + std::string(300, 'n') + ">" + std::string(9000, 'u') + "</" +
           std::string(300, 'n') + "></large>";
}

// Text that libxml2 converts from Latin-1 to UTF-8 as it reads it.
std::string latin1Text()
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + std::string(200, '\xE9') + "<s/></r>";
}

std::string latin1ValueAndText()
{
    return "<?xml version='1.0' encoding='ISO-8859-1'?><r v='" + std::string(300, '\xE8') + "'>" +
           std::string(3000, '\xE0') + "</r>";
}

// Enough elements and attributes for a tree to take its nodes from several
// slabs of memory, with names too long to be kept inside a std::string.
std::string manyNodes()
{
    std::string xml = "<r>";
    for (int i = 0; i < 60; ++i)
        xml += "<element-of-the-tree attribute-of-the-element='" + std::to_string(i) +
               "' b='2'>t</element-of-the-tree>";
    return xml + "</r>";
}

enum class Outcome { success, outOfMemory, parsingFailed, noRootElement, otherFailure };

// Each takes a different path through libxml2's parse. Those that are not
// well-formed must fail however the memory runs.
struct Sample {
    const char* what;
    std::string text;
    Outcome withEnoughMemory = Outcome::success;
};

const Sample samples[] = {
    {"inventory", inventory},
    {"references in attributes", "<r a='x&amp;y' b='&#x41;&lt;&#66;' c='' d='&quot;'>t&amp;u</r>"},
    {"namespace warning after the failure point", "<r a='x&amp;y'><z xmlns='rel'/></r>"},
    {"DTD with entities and a default",
     "<!DOCTYPE a [<!ENTITY co 'ACME'><!ENTITY year '2024'><!ENTITY both '&co; &year;'>"
     "<!ATTLIST a d CDATA 'def'>]>"
     "<a title='Made by &co; in &year;' only='&co;' nested='[&both;]'>t&co;u<b/></a>"},
    // The warning replaces the last error between the declarations and the
    // first element; the xml:id error replaces it while the element is built.
    {"an entity, then a warning before the first element",
     "<!DOCTYPE r [<!ENTITY e 'entity text'>]><r xmlns='rel' a='&e;'>&e;</r>"},
    {"an error after a reference, in one start tag",
     "<!DOCTYPE r [<!ENTITY e 'entity text'>]><r a='&e;' b='x&amp;y' xml:id='not a name'/>"},
    {"CDATA", "<c><![CDATA[<raw> & text]]>after<d>x</d><![CDATA[]]></c>"},
    {"namespaces", "<p:r xmlns:p='urn:p' xmlns='urn:d' p:a='1' b='2'><p:s/><t xmlns=''/></p:r>"},
    {"Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><l n='caf\xE9'>\xE9t\xE9<m>\xFF</m></l>"},
    {"large text, value and name", largeDocument()},
    {"many nodes", manyNodes()},
    // These ended wrongly with one of libxml2's allocations refused: in a
    // tree, or in "Document parsing failed" though libxml2 had reported
    // running out of memory.
    {"an entity whose content is not well-formed", "<!DOCTYPE r [<!ENTITY e \"<x>\">]><r>&e;</r>",
     Outcome::parsingFailed},
    {"an entity holding an undeclared one", "<!DOCTYPE r [<!ENTITY e \"a&u;b\">]><r>&e;</r>",
     Outcome::parsingFailed},
    {"an entity with '<' in a value", "<!DOCTYPE r [<!ENTITY e \"&#60;\">]><r a=\"&e;\"/>",
     Outcome::parsingFailed},
    {"Latin-1 text", latin1Text()},
    {"Latin-1 in a value and in text", latin1ValueAndText()},
    {"an entity in a value, then xml:id", "<!DOCTYPE r [<!ENTITY e \"E\">]><r a=\"x&e;\" xml:id=\"1\"/>"},
    {"nested entities in a value, then a bad xml:id",
     "<!DOCTYPE r [<!ENTITY e 'entity text'><!ENTITY outer '[&e;]'>]>"
     "<r a='&outer;' b='x&amp;y' xml:id='not a name'/>"},
    {"an entity in a value, then an ID the DTD declares",
     "<!DOCTYPE r [<!ATTLIST r i ID #IMPLIED><!ENTITY e 'E'>]><r a='x&e;y' i='n1'>&e;</r>"},
    // The ID table is made while the tag's later attributes still point
    // into the input.
    {"xml:id before another attribute", "<r xml:id='a' b='x'/>"},
    {"an ID the DTD declares before another attribute",
     "<!DOCTYPE r [<!ATTLIST r i ID #IMPLIED>]><r i='n1' b='x'/>"},
    {"a root after an empty internal subset", "<!DOCTYPE r []><r/>"},
    {"an attribute declared for a prefixed element", "<!DOCTYPE r [<!ATTLIST p:s b CDATA 'x'>]><r/>"},
    {"an entity's element with an undeclared prefix", "<!DOCTYPE r [<!ENTITY e '<p:b/>'>]><r>&e;</r>"},
    {"a root after an external identifier", "<!DOCTYPE r SYSTEM 'none.dtd'><r a='1'/>"},
    // libxml2 reports nothing when it cannot make the table of entities.
    {"an external identifier, then an entity in a value",
     "<!DOCTYPE r SYSTEM 'none.dtd' [<!ENTITY g 'x'>]><r a='&g;'/>"},
    // A URI longer than the 1,000 bytes of the dictionary's first pool of
    // strings: libxml2 reports one it could not add as empty, and leaves the
    // prefix unbound.
    {"a prefix bound to a long namespace URI",
     "<p:r xmlns:p='urn:example:" + std::string(1200, 'n') + "' p:a='1'><p:s/></p:r>"},
};

std::string fileOf(std::size_t sample) { return "allocation_test." + std::to_string(sample) + ".xml"; }

// Keeps what is written in a string that grows as it is written to, passing
// its bad_alloc on. libc++'s std::stringbuf, failing to grow, answers a short
// write instead: the run would end in the stream's ios_base::failure, not in
// the bad_alloc that it ran into.
class KeptBuffer : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

class KeptStream : public std::ostream {
public:
    KeptStream() : std::ostream(nullptr) { rdbuf(&buffer); }
    const std::string& text() const { return buffer.text; }

private:
    KeptBuffer buffer;
};

// Everything a caller does with a loaded document, answered as one string.
std::string useDocument(const XML::Document& loaded)
{
    DiscardingStream nowhere;
    loaded.dump(nowhere);
    // It takes every byte, so a bad stream is a bad_alloc the listing kept.
    if (!nowhere)
        return "(listing failed on a stream that takes everything)";
    // A failing stream would otherwise swallow bad_alloc and keep a prefix.
    KeptStream out;
    out.exceptions(std::ios::badbit);
    loaded.dump(out);
    const XML::Element& root = loaded.getRoot();
    out << root.getAttribute("id") << '|' << root.getChildPcdata("item") << '|'
        << root.getChildAttribute("item", "n") << '|' << root.getChildAttribute("item", "missing") << '|'
        << root.getChildPcdata("box");
    return out.text();
}

// Made from the text, as if written: copied in whole, the text's bad_alloc
// reaches the run under libc++ too (see KeptBuffer).
std::string loadFromStream(const std::string& text)
{
    const std::ostringstream in(text, std::ios::ate);
    return useDocument(XML::Document(in));
}

std::string loadFromFile(const std::string& fileName) { return useDocument(XML::Document(fileName)); }

// Under a capture, a load ends in std::bad_alloc or keeps every diagnostic
// it keeps with enough memory: their texts and places are the answer.
std::string capturedDiagnostics(const std::string& text)
{
    const XML::DiagnosticsCapture capture;
    try {
        loadFromStream(text);
    } catch (const XML::Exception&) {
    }
    std::string kept;
    for (const XML::Diagnostic& diagnostic : capture.diagnostics())
        kept += std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + " " + diagnostic.text;
    return kept;
}

// libxml2's tree of manyNodes(), made before any run, which Element copies.
test::ParsedDoc copiedDoc;

std::string copyOfLibxml2sTree()
{
    const XML::Element copy(xmlDocGetRootElement(copiedDoc.get()));
    KeptStream out;
    out.exceptions(std::ios::badbit);
    copy.dump(out, 0);
    return out.text();
}

const std::string escapeInput = std::string("a<b & \xC3\xA9t\xC3\xA9") + '\0' + "c>\r";
const std::string escapeOutput = std::string("a&lt;b &amp; &#xE9;t&#xE9;") + '\0' + "c&gt;&#13;";

// On failure the text must be left exactly as it was.
std::string escape()
{
    std::string text = escapeInput;
    try {
        XML::encodeEntities(text);
    } catch (const std::bad_alloc&) {
        if (text != escapeInput)
            return "text changed by a failed escape";
        throw;
    }
    return text;
}

struct Scenario {
    std::string what;
    std::function<std::string()> run;
    // How the same run ends with enough memory, and what it then answers.
    Outcome outcome = Outcome::success;
    std::string expected;
    // Whether the run asks libxml2 for memory at all.
    bool usesLibxml2sAllocator = true;
};

// Every sample loaded from a stream and from a file, then escaping.
std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> made;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const std::string& text = samples[i].text;
        const std::string file = fileOf(i);
        const Outcome outcome = samples[i].withEnoughMemory;
        made.push_back({std::string(samples[i].what) + ", stream", [text] { return loadFromStream(text); },
                        outcome, ""});
        made.push_back(
            {std::string(samples[i].what) + ", file", [file] { return loadFromFile(file); }, outcome, ""});
    }
    made.push_back({"a capture of a load's warning and errors",
                    [] { return capturedDiagnostics("<r xmlns='rel'><a></b></r>"); }, Outcome::success, ""});
    made.push_back({"a copy of libxml2's tree", copyOfLibxml2sTree, Outcome::success, "", false});
    made.push_back({"escape", escape, Outcome::success, escapeOutput});
    return made;
}

std::vector<Scenario> scenarios;

const std::size_t answerRoom = 1 << 16;

// Where two answers part, briefly: the large sample's answer is 40 KB.
std::string difference(const std::string& got, const std::string& expected)
{
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "answers differ at byte " + std::to_string(at) + ": got \"" + got.substr(from, 80) +
           "\", expected \"" + expected.substr(from, 80) + "\"";
}

// What libxml2 reported during one run, kept in place: a record that
// allocated would count against the run.
struct Reports {
    struct Report {
        int domain;
        int code;
        char message[96];
    };
    bool outOfMemory = false;
    int count = 0;
    Report first[4];
};

Reports reports;

template <typename Error> void keepReport(void*, Error* error)
{
    if (error->code == XML_ERR_NO_MEMORY)
        reports.outOfMemory = true;
    if (reports.count < static_cast<int>(std::size(reports.first))) {
        Reports::Report& report = reports.first[reports.count];
        report.domain = error->domain;
        report.code = error->code;
        std::snprintf(report.message, sizeof report.message, "%s",
                      error->message != nullptr ? error->message : "");
    }
    ++reports.count;
}

// For a failure message: libxml2's first reports, as domain/code: message.
std::string said(const Reports& kept)
{
    std::string text = " libxml2 reported " + std::to_string(kept.count) + ":";
    for (int i = 0; i < kept.count && i < static_cast<int>(std::size(kept.first)); ++i) {
        const Reports::Report& report = kept.first[i];
        text += "\n  " + std::to_string(report.domain) + "/" + std::to_string(report.code) + ": " +
                report.message;
        if (text.back() == '\n')
            text.pop_back();
    }
    return text;
}

struct Run {
    Outcome outcome = Outcome::otherFailure;
    std::string result;
    long long requests = 0;
    Reports reports;
    Leaked leaked;
};

Outcome outcomeOf(const Scenario& scenario, std::string& result)
{
    try {
        result = scenario.run();
        return Outcome::success;
    } catch (const std::bad_alloc&) {
        return Outcome::outOfMemory;
    } catch (const XML::Exception& e) {
        if (std::strcmp(e.what(), "Document parsing failed") == 0)
            return Outcome::parsingFailed;
        if (std::strcmp(e.what(), "Document doesn't contain mandatory root Element") == 0)
            return Outcome::noRootElement;
    } catch (...) {
    }
    return Outcome::otherFailure;
}

// Runs once with the failAt-th request to `budget` refused. operator new's
// live count must be back where it started, whatever happened, and what is
// left of libxml2's is kept.
Run runFailing(const Scenario& scenario, Budget& budget, long long failAt)
{
    Run run;
    // Room for the answer up front, so that keeping it allocates nothing.
    run.result.reserve(answerRoom);
    // libxml2 keeps a copy of the last error it reported until the next one
    // replaces it; that is its retained state, not a leak of the run.
    xmlResetLastError();
    const long long oursBefore = ours.live;
    const long long libxmlBefore = libxml.live;
    const long long serialBefore = blocksMade;
    {
        std::string result;
        budget.requests = 0;
        budget.failAt = failAt;
        reports = Reports();
        xmlSetStructuredErrorFunc(nullptr, keepReport);
        budget.armed = true;
        run.outcome = outcomeOf(scenario, result);
        budget.armed = false;
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        run.reports = reports;
        run.requests = budget.requests;
        run.result.assign(result, 0, run.result.capacity());
    }
    xmlResetLastError();
    EXPECT_EQ(ours.live, oursBefore) << "operator new blocks leaked";
    if (libxml.live != libxmlBefore)
        run.leaked = leakedSince(serialBefore);
    EXPECT_EQ(libxml.live - libxmlBefore, run.leaked.count) << "libxml2 blocks from before the run freed";
    return run;
}

struct Tally {
    long long points = 0;
    long long successes = 0;
    long long outOfMemory = 0;
    long long parsingFailed = 0;
    long long libxml2Leaks = 0;
    const char* libxml2LeakWhy = "";
};

// A leak of libxml2's own is freed; any other fails the test.
void expectNoLeakBut(const Scenario& scenario, const Leaked& leaked, Tally& tally)
{
    if (leaked.count == 0)
        return;
    for (const Libxml2Leak& leak : libxml2Leaks) {
        if (test::libxml2::leaksAs2_9 && scenario.what.rfind(leak.sample, 0) == 0 && leak.recognise(leaked)) {
            for (int i = 0; i < leaked.count; ++i)
                countedFree(const_cast<void*>(contentOf(leaked.blocks[i])));
            ++tally.libxml2Leaks;
            tally.libxml2LeakWhy = leak.why;
            return;
        }
    }
    ADD_FAILURE() << "libxml2 blocks leaked: " << leaked.count << " of " << leaked.bytes << " bytes";
}

void expectTheAnswer(const Scenario& scenario, const Run& run)
{
    if (scenario.outcome != Outcome::success)
        ADD_FAILURE() << "loaded, though it fails with enough memory;" << said(run.reports);
    else
        EXPECT_TRUE(run.result == scenario.expected)
            << difference(run.result, scenario.expected) << said(run.reports);
}

// Fails request 1, 2, 3, ... until a run no longer reaches the failing one.
// A run ends as it does with enough memory, or in std::bad_alloc; and in
// std::bad_alloc wherever libxml2 said it ran out of memory.
Tally failEachPointInTurn(const Scenario& scenario, Budget& budget)
{
    Tally tally;
    for (long long failAt = 1;; ++failAt) {
        SCOPED_TRACE("request " + std::to_string(failAt) + " refused");
        const Run run = runFailing(scenario, budget, failAt);
        expectNoLeakBut(scenario, run.leaked, tally);
        if (run.requests < failAt) {
            EXPECT_EQ(run.outcome, scenario.outcome) << said(run.reports);
            if (run.outcome == Outcome::success)
                expectTheAnswer(scenario, run);
            tally.points = failAt - 1;
            return tally;
        }
        if (run.reports.outOfMemory) {
            EXPECT_EQ(run.outcome, Outcome::outOfMemory) << "libxml2 ran out of memory;" << said(run.reports);
        }
        switch (run.outcome) {
        case Outcome::success:
            expectTheAnswer(scenario, run);
            ++tally.successes;
            break;
        case Outcome::outOfMemory:
            ++tally.outOfMemory;
            break;
        case Outcome::parsingFailed:
            EXPECT_EQ(scenario.outcome, Outcome::parsingFailed)
                << "parsing failed, though the document loads with enough memory;" << said(run.reports);
            ++tally.parsingFailed;
            break;
        case Outcome::noRootElement:
            EXPECT_EQ(scenario.outcome, Outcome::noRootElement)
                << "no root element, though the document has one;" << said(run.reports);
            break;
        case Outcome::otherFailure:
            ADD_FAILURE() << "neither the result nor a clean failure";
        }
    }
}

class AllocationFailure : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (std::size_t i = 0; i < std::size(samples); ++i)
            std::ofstream(fileOf(i), std::ios::binary) << samples[i].text;
        copiedDoc = test::parsedByLibxml2(manyNodes());
        ASSERT_NE(copiedDoc, nullptr);
        scenarios = makeScenarios();
        // Also libxml2's one-time set-up (parser globals, per-thread state),
        // which is outside what a document load may be blamed for.
        for (auto& scenario : scenarios) {
            if (scenario.expected.empty()) {
                ASSERT_EQ(outcomeOf(scenario, scenario.expected), scenario.outcome) << scenario.what;
            }
            ASSERT_LT(scenario.expected.size(), answerRoom) << scenario.what;
        }
    }
    static void TearDownTestSuite()
    {
        copiedDoc.reset();
        for (std::size_t i = 0; i < std::size(samples); ++i)
            std::remove(fileOf(i).c_str());
    }
};

void failEachPointOfEveryScenario(Budget& budget)
{
    for (const auto& scenario : scenarios) {
        if (&budget == &libxml && !scenario.usesLibxml2sAllocator)
            continue;
        SCOPED_TRACE(scenario.what);
        const Tally tally = failEachPointInTurn(scenario, budget);
        EXPECT_GT(tally.points, 0);
        std::printf("%s: %lld failure points: %lld correct, %lld bad_alloc, %lld parsing failed, "
                    "%lld with libxml2's own leak%s%s\n",
                    scenario.what.c_str(), tally.points, tally.successes, tally.outOfMemory,
                    tally.parsingFailed, tally.libxml2Leaks, tally.libxml2Leaks != 0 ? ": " : "",
                    tally.libxml2LeakWhy);
    }
}

TEST_F(AllocationFailure, TheRunWithEnoughMemoryAnswersTheDocument)
{
    EXPECT_EQ(scenarios.front().expected, "File: stringstream\n" + std::string(inventoryAnswers));
}

TEST_F(AllocationFailure, EveryOperatorNewFailureEndsCleanly) { failEachPointOfEveryScenario(ours); }

// Where libxml2 2.9.14 carries on after a failed allocation and returns an
// incomplete document, the library must notice and fail.
TEST_F(AllocationFailure, EveryLibxml2FailureEndsCleanly) { failEachPointOfEveryScenario(libxml); }

// A program may give libxml2 its allocator after the library's first use:
// one of its own, or one in front of the allocator xmlMemGet answers.
struct GivenAllocator {
    xmlFreeFunc free = nullptr;
    xmlMallocFunc malloc = nullptr;
    xmlReallocFunc realloc = nullptr;
    xmlStrdupFunc strdup = nullptr;
};

GivenAllocator wrapped;

void* wrappingMalloc(std::size_t size) { return wrapped.malloc(size); }
void* wrappingRealloc(void* old, std::size_t size) { return wrapped.realloc(old, size); }
char* wrappingStrdup(const char* s) { return wrapped.strdup(s); }

struct LateAllocator {
    const char* what;
    void (*give)();
};

const LateAllocator lateAllocators[] = {
    {"in front of the one libxml2 had",
     [] {
         ASSERT_EQ(xmlMemGet(&wrapped.free, &wrapped.malloc, &wrapped.realloc, &wrapped.strdup), 0);
         ASSERT_EQ(xmlMemSetup(wrapped.free, wrappingMalloc, wrappingRealloc, wrappingStrdup), 0);
     }},
    {"the program's own",
     [] { ASSERT_EQ(xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup), 0); }},
};

TEST_F(AllocationFailure, EveryLibxml2FailureEndsCleanlyWithAnAllocatorGivenAfterTheFirstUse)
{
    for (const LateAllocator& late : lateAllocators) {
        SCOPED_TRACE(late.what);
        late.give();
        // The first load after it keeps what the library needs to know of
        // the new allocator for the rest of the run.
        EXPECT_EQ(loadFromStream(inventory), scenarios.front().expected);
        failEachPointOfEveryScenario(libxml);
    }
}

// Where libxml2 reports every refused allocation itself, xmlMemGet answers
// after a load what the program set, with nothing of the library's in front.
TEST_F(AllocationFailure, AProgramsAllocatorIsLeftAsItWasSet)
{
    if (!test::libxml2::reportsEveryRefusedAllocation)
        GTEST_SKIP() << "before 2.13 the library counts what libxml2's allocator refuses";
    EXPECT_EQ(loadFromStream(inventory), scenarios.front().expected);
    GivenAllocator now;
    ASSERT_EQ(xmlMemGet(&now.free, &now.malloc, &now.realloc, &now.strdup), 0);
    EXPECT_TRUE(now.free == countedFree && now.malloc == countedMalloc && now.realloc == countedRealloc &&
                now.strdup == countedStrdup);
}

// What libxml2's allocator refuses on one thread says nothing of a load on
// another.
TEST_F(AllocationFailure, RefusalsOnOneThreadFailNoLoadOnAnother)
{
    std::atomic<bool> done{false};
    std::atomic<long long> refusedLoads{0};
    std::thread refused([&] {
        refusingEveryRequest = true;
        while (!done) {
            try {
                loadFromStream(inventory);
            } catch (const std::bad_alloc&) {
                ++refusedLoads;
            }
        }
    });
    int wrong = 0;
    for (int i = 0; i < 5000; ++i) {
        try {
            wrong += loadFromStream(inventory) != scenarios.front().expected ? 1 : 0;
        } catch (const std::bad_alloc&) {
            ++wrong;
        }
    }
    done = true;
    refused.join();
    EXPECT_GT(refusedLoads, 0);
    EXPECT_EQ(wrong, 0) << "of 5000 loads";
}

// An out-of-memory error that libxml2 keeps as the thread's last error from
// an earlier, unrelated call says nothing about the next load.
TEST_F(AllocationFailure, AnEarlierOutOfMemoryErrorDoesNotFailTheNextLoad)
{
#if LIBXML_VERSION < 21300
    libxml.requests = 0;
    libxml.failAt = 1;
    libxml.armed = true;
    const xmlDocPtr unrelated = xmlNewDoc(BAD_CAST "1.0");
    libxml.armed = false;
    ASSERT_EQ(unrelated, nullptr);
#else
    // From 2.13, libxml2's tree functions report no failed allocation, and
    // 2.13 reports one for no parser context nowhere: a parser context of
    // its own, freed before the load, reports it.
    const xmlParserCtxtPtr unrelated = xmlNewParserCtxt();
    ASSERT_NE(unrelated, nullptr);
    test::standardErrorOf([&] { xmlCtxtErrMemory(unrelated); });
    xmlFreeParserCtxt(unrelated);
#endif
    const xmlError* const last = xmlGetLastError();
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->code, XML_ERR_NO_MEMORY);
    EXPECT_EQ(loadFromStream(inventory), scenarios.front().expected);
    xmlResetLastError();
}

// The very first use of libxml2, with its one-time set-up, can only be seen
// in a fresh process: the test runs itself with this option.
const char* const firstUseOption = "--first-use-failing=";

enum FirstUse {
    firstUseCorrect,
    firstUseOutOfMemory,
    firstUseParsingFailed,
    firstUseNotReached,
    firstUseWrong
};

int firstUseFailing(long long failAt)
{
    libxml.failAt = failAt;
    libxml.armed = true;
    int status = firstUseWrong;
    try {
        status = loadFromStream(inventory) == "File: stringstream\n" + std::string(inventoryAnswers)
                     ? firstUseCorrect
                     : firstUseWrong;
    } catch (const std::bad_alloc&) {
        status = firstUseOutOfMemory;
    } catch (const XML::Exception& e) {
        if (std::strcmp(e.what(), "Document parsing failed") == 0)
            status = firstUseParsingFailed;
    }
    libxml.armed = false;
    if (libxml.requests < failAt)
        return status == firstUseCorrect ? firstUseNotReached : firstUseWrong;
    return status;
}

// The test's own executable; valgrind answers readlink with it, where
// /proc/self/exe itself would be valgrind.
std::string ownExecutable()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && static_cast<std::size_t>(length) < sizeof path ? std::string(path, length)
                                                                        : "/proc/self/exe";
}

// Answers the child's exit status, or -1 when a signal ended it.
int runFirstUseInChild(long long failAt)
{
    const std::string executable = ownExecutable();
    const std::string option = firstUseOption + std::to_string(failAt);
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 2) < 0)
            _exit(127);
        char* const argv[] = {const_cast<char*>("allocation_test"), const_cast<char*>(option.c_str()),
                              nullptr};
        execv(executable.c_str(), argv);
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// libxml2's set-up cannot report a failed allocation; what follows must still
// end in the result or a clean failure, never a crash.
TEST(AllocationFailureAtFirstUse, EveryLibxml2FailureEndsCleanly)
{
    for (long long failAt = 1;; ++failAt) {
        SCOPED_TRACE("request " + std::to_string(failAt) + " refused");
        const int status = runFirstUseInChild(failAt);
        ASSERT_NE(status, -1) << "ended by a signal";
        if (status == firstUseNotReached) {
            std::printf("libxml2 allocation failure points exercised at first use: %lld\n", failAt - 1);
            return;
        }
        // A wrong outcome ends the loop, which otherwise ends only when a run gets through.
        ASSERT_TRUE(status == firstUseCorrect || status == firstUseOutOfMemory ||
                    status == firstUseParsingFailed)
            << "status " << status;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede libxml2's first use, or blocks from its own malloc would
    // later reach countedFree.
    if (xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup) != 0)
        return 1;
    if (argc == 2 && std::strncmp(argv[1], firstUseOption, std::strlen(firstUseOption)) == 0)
        return firstUseFailing(std::atoll(argv[1] + std::strlen(firstUseOption)));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
