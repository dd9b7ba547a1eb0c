// SPDX-License-Identifier: MIT
// Fails every allocation in turn, ours (operator new) and libxml2's
// (xmlMemSetup), and checks that each run ends in the right result or a clean
// failure, with nothing left allocated. valgrind replaces operator new unless
// run with --soname-synonyms=somalloc=nouserintercepts.
#include "allocation_budget.hpp"
#include "discarding_stream.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test::Budget;

Budget& ours = test::operatorNewBudget;
Budget libxml;

void* countedMalloc(std::size_t size)
{
    if (libxml.refuseNext())
        return nullptr;
    void* p = std::malloc(size);
    if (p != nullptr)
        ++libxml.live;
    return p;
}

void* countedRealloc(void* old, std::size_t size)
{
    if (libxml.refuseNext())
        return nullptr;
    void* p = std::realloc(old, size);
    if (p != nullptr && old == nullptr)
        ++libxml.live;
    return p;
}

void countedFree(void* p)
{
    if (p != nullptr)
        --libxml.live;
    std::free(p);
}

char* countedStrdup(const char* s)
{
    const std::size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(countedMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, s, size);
    return copy;
}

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

// Each takes a different path through libxml2's tree building.
struct Sample {
    const char* what;
    std::string text;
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
};

// Per process, so that the tests may run in parallel.
std::string fileOf(std::size_t sample)
{
    return "allocation_test." + std::to_string(getpid()) + "." + std::to_string(sample) + ".xml";
}

// Everything a caller does with a loaded document, answered as one string.
std::string useDocument(const XML::Document& loaded)
{
    test::DiscardingStream nowhere;
    loaded.dump(nowhere);
    // It takes every byte, so a bad stream is a bad_alloc the listing kept.
    if (!nowhere)
        return "(listing failed on a stream that takes everything)";
    // A failing stream would otherwise swallow bad_alloc and keep a prefix.
    std::ostringstream out;
    out.exceptions(std::ios::badbit);
    loaded.dump(out);
    const XML::Element& root = loaded.getRoot();
    out << root.getAttribute("id") << '|' << root.getChildPcdata("item") << '|'
        << root.getChildAttribute("item", "n") << '|' << root.getChildAttribute("item", "missing") << '|'
        << root.getChildPcdata("box");
    return out.str();
}

std::string loadFromStream(const std::string& text)
{
    std::ostringstream in;
    in.exceptions(std::ios::badbit);
    in << text;
    return useDocument(XML::Document(in));
}

std::string loadFromFile(const std::string& fileName) { return useDocument(XML::Document(fileName)); }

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
    // What the same run answers with enough memory.
    std::string expected;
};

// Every sample loaded from a stream and from a file, then escaping.
std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> made;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const std::string& text = samples[i].text;
        const std::string file = fileOf(i);
        made.push_back(
            {std::string(samples[i].what) + ", stream", [text] { return loadFromStream(text); }, ""});
        made.push_back({std::string(samples[i].what) + ", file", [file] { return loadFromFile(file); }, ""});
    }
    made.push_back({"escape", escape, escapeOutput});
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

enum class Outcome { success, outOfMemory, parsingFailed, noRootElement, otherFailure };

struct Run {
    Outcome outcome = Outcome::otherFailure;
    std::string result;
    long long requests = 0;
};

// Runs once with the failAt-th request to `budget` refused. Both allocators'
// live counts must be back where they started, whatever happened.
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
    {
        std::string result;
        budget.requests = 0;
        budget.failAt = failAt;
        budget.armed = true;
        try {
            result = scenario.run();
            run.outcome = Outcome::success;
        } catch (const std::bad_alloc&) {
            run.outcome = Outcome::outOfMemory;
        } catch (const XML::Exception& e) {
            if (std::strcmp(e.what(), "Document parsing failed") == 0)
                run.outcome = Outcome::parsingFailed;
            else if (std::strcmp(e.what(), "Document doesn't contain mandatory root Element") == 0)
                run.outcome = Outcome::noRootElement;
        } catch (...) {
            run.outcome = Outcome::otherFailure;
        }
        budget.armed = false;
        run.requests = budget.requests;
        run.result.assign(result, 0, run.result.capacity());
    }
    xmlResetLastError();
    EXPECT_EQ(ours.live, oursBefore) << "operator new blocks leaked";
    EXPECT_EQ(libxml.live, libxmlBefore) << "libxml2 blocks leaked";
    return run;
}

struct Tally {
    long long points = 0;
    long long successes = 0;
    long long outOfMemory = 0;
    long long parsingFailed = 0;
};

// Fails request 1, 2, 3, ... until a run no longer reaches the failing one;
// every success must answer what the run with enough memory answers.
Tally failEachPointInTurn(const Scenario& scenario, Budget& budget)
{
    const bool libxmlFails = &budget == &libxml;
    Tally tally;
    for (long long failAt = 1;; ++failAt) {
        SCOPED_TRACE("request " + std::to_string(failAt) + " refused");
        const Run run = runFailing(scenario, budget, failAt);
        if (run.requests < failAt) {
            EXPECT_EQ(run.outcome, Outcome::success);
            EXPECT_TRUE(run.result == scenario.expected) << difference(run.result, scenario.expected);
            tally.points = failAt - 1;
            return tally;
        }
        switch (run.outcome) {
        case Outcome::success:
            EXPECT_TRUE(run.result == scenario.expected) << difference(run.result, scenario.expected);
            ++tally.successes;
            break;
        case Outcome::outOfMemory:
            ++tally.outOfMemory;
            break;
        case Outcome::parsingFailed:
            EXPECT_TRUE(libxmlFails) << "parsing failed though libxml2 had its memory";
            ++tally.parsingFailed;
            break;
        case Outcome::noRootElement:
            ADD_FAILURE() << "no root element, though the document has one";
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
        scenarios = makeScenarios();
        // Also libxml2's one-time set-up (parser globals, per-thread state),
        // which is outside what a document load may be blamed for.
        for (auto& scenario : scenarios) {
            if (scenario.expected.empty())
                scenario.expected = scenario.run();
            ASSERT_LT(scenario.expected.size(), answerRoom) << scenario.what;
        }
    }
    static void TearDownTestSuite()
    {
        for (std::size_t i = 0; i < std::size(samples); ++i)
            std::remove(fileOf(i).c_str());
    }
};

void failEachPointOfEveryScenario(Budget& budget)
{
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        const Tally tally = failEachPointInTurn(scenario, budget);
        EXPECT_GT(tally.points, 0);
        std::printf("%s: %lld failure points: %lld correct, %lld bad_alloc, %lld parsing failed\n",
                    scenario.what.c_str(), tally.points, tally.successes, tally.outOfMemory,
                    tally.parsingFailed);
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

// An out-of-memory error that libxml2 keeps as the thread's last error from
// an earlier, unrelated call says nothing about the next load.
TEST_F(AllocationFailure, AnEarlierOutOfMemoryErrorDoesNotFailTheNextLoad)
{
    libxml.requests = 0;
    libxml.failAt = 1;
    libxml.armed = true;
    xmlChar* const copy = xmlCharStrdup("unrelated");
    libxml.armed = false;
    ASSERT_EQ(copy, nullptr);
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
