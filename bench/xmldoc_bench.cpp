// SPDX-License-Identifier: MIT
// Load, destruction, listing and lookups, each next to libxml2's own
// parse-and-free of the same text (the floor). Names are CASE/SHAPE/SIZE so
// that bench/compare can pair every case with its floor.
#include "descriptor_buffer.hpp"
#include "discarding_stream.hpp"
#include "documents.hpp"
#include "libxml2_listing.hpp"
#include "targets.hpp"

#include <xml/xml.hpp>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::size_t sizesInMegabytes[] = {1, 20, 100};

// The generated text of one shape and size, and the same text as a file.
struct Corpus {
    std::string xml;
    std::string path;
};

class Corpora {
public:
    Corpora()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/xmldoc-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a directory for the documents");
        directory = pattern;
    }
    ~Corpora()
    {
        for (const auto& entry : corpora)
            std::remove(entry.second.path.c_str());
        ::rmdir(directory.c_str());
    }
    Corpora(const Corpora&) = delete;
    Corpora& operator=(const Corpora&) = delete;

    // Generated on first use, so a filtered run only pays for what it measures.
    const Corpus& get(bench::Shape shape, std::size_t megabytes)
    {
        const auto key = std::make_pair(shape, megabytes);
        auto found = corpora.find(key);
        if (found != corpora.end())
            return found->second;
        Corpus corpus;
        corpus.xml = bench::generate(shape, megabytes).xml;
        corpus.path = directory + "/" + bench::shapeName(shape) + "-" + std::to_string(megabytes) + ".xml";
        std::ofstream file(corpus.path, std::ios::binary);
        file.write(corpus.xml.data(), static_cast<std::streamsize>(corpus.xml.size()));
        if (!file.flush())
            throw std::runtime_error("cannot write " + corpus.path);
        return corpora.emplace(key, std::move(corpus)).first->second;
    }

private:
    std::string directory;
    std::map<std::pair<bench::Shape, std::size_t>, Corpus> corpora;
};

Corpora* corpora = nullptr;

void checkParsed(benchmark::State& state, xmlDocPtr doc)
{
    if (doc == nullptr)
        state.SkipWithError("libxml2 could not parse the document");
    xmlFreeDoc(doc);
}

// Repeated loads in one process, as a long-running program makes them, each
// paying for the blocks it freed when the program goes on (trimming the heap
// after each load would hide that work; leaving it to the next load would
// leave the last one's, and with one iteration of a large load, all of it,
// to whatever runs next).
template <typename Load> void timeLoads(benchmark::State& state, Load load)
{
    for (auto _ : state) {
        load();
        bench::continueAsAProgramWould();
    }
}

void floorFile(benchmark::State& state, const Corpus& corpus)
{
    timeLoads(state, [&] { checkParsed(state, xmlParseFile(corpus.path.c_str())); });
}

void floorMemory(benchmark::State& state, const Corpus& corpus)
{
    timeLoads(state, [&] {
        checkParsed(state, xmlParseMemory(corpus.xml.data(), static_cast<int>(corpus.xml.size())));
    });
}

void documentFile(benchmark::State& state, const Corpus& corpus)
{
    timeLoads(state, [&] {
        const XML::Document document(corpus.path);
        benchmark::DoNotOptimize(&document.getRoot());
    });
}

void documentStream(benchmark::State& state, const Corpus& corpus)
{
    std::ostringstream stream;
    stream.str(corpus.xml);
    timeLoads(state, [&] {
        const XML::Document document(stream);
        benchmark::DoNotOptimize(&document.getRoot());
    });
}

// The tree is destroyed where a program would destroy it: right after its
// load, on the heap that load left; and the program goes on, paying for the
// freed chunks that glibc sorts at its next request.
void destruction(benchmark::State& state, const Corpus& corpus)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<XML::Document>(corpus.path);
        state.ResumeTiming();
        document.reset();
        bench::continueAsAProgramWould();
    }
}

void listingDiscarded(benchmark::State& state, const Corpus& corpus)
{
    const XML::Document document(corpus.path);
    DiscardingStream out;
    for (auto _ : state)
        document.dump(out);
}

// /dev/null, open for as long as it lives.
class NullDescriptor {
public:
    NullDescriptor() : descriptor(::open("/dev/null", O_WRONLY)) {}
    ~NullDescriptor() { ::close(descriptor); }
    NullDescriptor(const NullDescriptor&) = delete;
    NullDescriptor& operator=(const NullDescriptor&) = delete;
    int get() const { return descriptor; }

private:
    int descriptor;
};

// As xmldump lists: one write(2) per line, straight from the line's bytes.
void listingToDevNull(benchmark::State& state, const Corpus& corpus)
{
    const XML::Document document(corpus.path);
    const NullDescriptor null;
    DescriptorBuffer buffer(null.get());
    std::ostream out(&buffer);
    for (auto _ : state)
        document.dump(out);
}

// As a program's own std::ofstream gets it: a filebuf, which copies each
// line into its buffer before the flush writes it.
void listingToFilebuf(benchmark::State& state, const Corpus& corpus)
{
    const XML::Document document(corpus.path);
    std::ofstream out("/dev/null");
    for (auto _ : state)
        document.dump(out);
}

// The listing's limit, on the same lines: libxml2's tree, one write(2) each.
void listingBaseline(benchmark::State& state, const Corpus& corpus)
{
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(xmlParseFile(corpus.path.c_str()), xmlFreeDoc);
    const NullDescriptor null;
    for (auto _ : state)
        if (!bench::listLibxml2Tree(doc.get(), corpus.path.c_str(), null.get()))
            state.SkipWithError("the libxml2 tree could not be listed");
}

std::vector<const XML::Element*> allElements(const XML::Element& root)
{
    std::vector<const XML::Element*> elements{&root};
    for (std::size_t i = 0; i < elements.size(); ++i)
        for (const auto& child : elements[i]->getChildren())
            elements.push_back(child.get());
    return elements;
}

// Every element is asked once, for a name it holds last, so each lookup scans
// its whole list; the names come from the tree so that hits are real.
template <typename Lookup> void lookups(benchmark::State& state, const Corpus& corpus, Lookup lookup)
{
    const XML::Document document(corpus.path);
    const std::vector<const XML::Element*> elements = allElements(document.getRoot());
    for (auto _ : state)
        for (const XML::Element* element : elements)
            benchmark::DoNotOptimize(&lookup(*element));
}

const std::string missing = "absent";

const std::string& lastAttributeName(const XML::Element& element)
{
    return element.getAttributes().empty() ? missing : element.getAttributes().back()->getName();
}

const std::string& lastChildName(const XML::Element& element)
{
    return element.getChildren().empty() ? missing : element.getChildren().back()->getName();
}

void lookupAttribute(benchmark::State& state, const Corpus& corpus)
{
    lookups(state, corpus,
            [](const XML::Element& e) -> const std::string& { return e.getAttribute(lastAttributeName(e)); });
}

void lookupChildPcdata(benchmark::State& state, const Corpus& corpus)
{
    lookups(state, corpus,
            [](const XML::Element& e) -> const std::string& { return e.getChildPcdata(lastChildName(e)); });
}

void lookupChildAttribute(benchmark::State& state, const Corpus& corpus)
{
    lookups(state, corpus, [](const XML::Element& e) -> const std::string& {
        const std::string& child = lastChildName(e);
        return e.getChildAttribute(
            child, e.getChildren().empty() ? missing : lastAttributeName(*e.getChildren().back()));
    });
}

void encodeEntities(benchmark::State& state)
{
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "Fish & chips <" + std::to_string(i) +
                "> cost \xc2\xa3"
                "3 \"each\"; ";
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(&XML::encodeEntities(copy));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

using Case = void (*)(benchmark::State&, const Corpus&);

const std::pair<const char*, Case> cases[] = {
    {"floor_file", floorFile},
    {"floor_memory", floorMemory},
    {"document_file", documentFile},
    {"document_stream", documentStream},
    {"destruction", destruction},
    {"listing_discarded", listingDiscarded},
    {"listing_devnull", listingToDevNull},
    {"listing_filebuf", listingToFilebuf},
    {"listing_baseline", listingBaseline},
    {"lookup_attribute", lookupAttribute},
    {"lookup_child_pcdata", lookupChildPcdata},
    {"lookup_child_attribute", lookupChildAttribute},
};

// A peer library's load of the file, as bench/load_once makes it.
void peerFile(benchmark::State& state, const Corpus& corpus, const bench::Target& peer)
{
    bench::Source source;
    source.path = corpus.path;
    timeLoads(state, [&] {
        if (!peer.loadAndDestroy(source))
            state.SkipWithError("the peer could not parse the document");
    });
}

// Named CASE/SHAPE/SIZE; `run` gets the corpus of that shape and size.
template <typename Run>
benchmark::internal::Benchmark* registerCase(const std::string& caseName, bench::Shape shape,
                                             std::size_t megabytes, Run run)
{
    const std::string name =
        caseName + "/" + bench::shapeName(shape) + "/" + std::to_string(megabytes) + "MB";
    auto* registered =
        benchmark::RegisterBenchmark(name.c_str(), [shape, megabytes, run](benchmark::State& state) {
            const Corpus& corpus = corpora->get(shape, megabytes);
            run(state, corpus);
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.xml.size()));
        });
    registered->Unit(benchmark::kMillisecond);
    return registered;
}

void registerCases()
{
    for (const std::size_t megabytes : sizesInMegabytes)
        for (const bench::Shape shape : bench::allShapes()) {
            for (const auto& [caseName, run] : cases) {
                auto* registered = registerCase(caseName, shape, megabytes, run);
                // Only the destruction is timed, so an adaptive count would build
                // thousands of untimed trees for a fast one.
                if (run == destruction)
                    registered->Iterations(static_cast<benchmark::IterationCount>(megabytes >= 20 ? 3 : 30));
            }
            // "pugixml-file" is the case pugixml_file.
            for (const bench::Target& peer : bench::peerTargets()) {
                std::string caseName = peer.mode;
                std::replace(caseName.begin(), caseName.end(), '-', '_');
                registerCase(caseName, shape, megabytes,
                             [&peer](benchmark::State& state, const Corpus& corpus) {
                                 peerFile(state, corpus, peer);
                             });
            }
        }
    benchmark::RegisterBenchmark("encode_entities/1MB", encodeEntities)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    xmlInitParser();
    Corpora documents;
    corpora = &documents;
    registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
