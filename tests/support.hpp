// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_SUPPORT_HPP
#define XMLDOC_TESTS_SUPPORT_HPP

#include <xml/limits.hpp>
#include <xml/xml.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace test {

// The library's message for a document it cannot load, and loadError's
// answer for one that loads.
inline constexpr const char* parsingFailed = "Document parsing failed";
inline constexpr const char* loaded = "(loaded)";

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
// libxml2's own tree of a document.
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

inline ParsedDoc parsedByLibxml2(const std::string& xml)
{
    return ParsedDoc(xmlParseMemory(xml.data(), static_cast<int>(xml.size())));
}

// Whether libxml2's own parse of a document of `documentBytes`, just made,
// stopped at a limit it reports as running out of memory, keeping the
// document cut there, which the library refuses: a text node grown past
// limits::maxTextBytes (before 2.13), or looking that far ahead in the input
// (2.12). Only a document longer than that meets either, and the tests give
// libxml2 all the memory it asks for.
inline bool libxml2KeptATreeCutAtALimit(std::size_t documentBytes)
{
    const xmlError* const error = xmlGetLastError();
    return documentBytes > XML::limits::maxTextBytes && error != nullptr && error->code == XML_ERR_NO_MEMORY;
}

inline std::string listingOf(const XML::Document& document)
{
    std::ostringstream out;
    document.dump(out);
    return out.str();
}

// A stream holding `xml`, as a caller would have written it.
inline std::ostringstream streamOf(const std::string& xml)
{
    std::ostringstream in;
    in << xml;
    return in;
}

inline std::string listingOfText(const std::string& xml) { return listingOf(XML::Document(streamOf(xml))); }

// The message of the XML::Exception that loading `source` (a file name or a
// stream) throws, or `loaded` when it loads.
template <typename Source> std::string loadError(const Source& source)
{
    try {
        const XML::Document document(source);
    } catch (const XML::Exception& e) {
        return e.what();
    }
    return loaded;
}

inline std::string repeat(const std::string& s, int times)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

inline std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What `run` writes to standard error (file descriptor 2), libxml2's
// diagnostics among it.
template <typename Run> std::string standardErrorOf(Run run)
{
    std::fflush(stderr);
    std::FILE* const capture = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string written;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        written += static_cast<char>(c);
    std::fclose(capture);
    return written;
}

// Each element's name and line, one line each in document order, indented
// by depth: of a Document's tree, and as xmlGetLineNo answers for libxml2's.
inline std::string linesOf(const XML::Element& root)
{
    std::string lines;
    std::vector<std::pair<const XML::Element*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        lines +=
            std::string(depth, ' ') + element->getName() + " " + std::to_string(element->getLine()) + "\n";
        for (auto child = element->getChildren().rbegin(); child != element->getChildren().rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
    return lines;
}

inline std::string linesOf(xmlNodePtr root)
{
    std::string lines;
    std::vector<std::pair<xmlNodePtr, std::size_t>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        lines += std::string(depth, ' ') + reinterpret_cast<const char*>(node->name) + " " +
                 std::to_string(xmlGetLineNo(node)) + "\n";
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                children.push_back(child);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    return lines;
}

// While it lives, libxml2's own parses number their nodes' lines, as the
// library's always do: xmlParseMemory numbers none before 2.15, nor
// xmlParseFile in 2.13 and 2.14. Deprecated from 2.12, still obeyed there.
class NumberedLines {
public:
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    NumberedLines() : saved(xmlLineNumbersDefault(1)) {}
    ~NumberedLines() { xmlLineNumbersDefault(saved); }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    NumberedLines(const NumberedLines&) = delete;
    NumberedLines& operator=(const NumberedLines&) = delete;

private:
    int saved;
};

// What libxml2's own parse of a document gives, which a Document of the same
// input must match: its tree, and what it writes to standard error.
struct Libxml2sOutcome {
    // Cut at a limit or not; null when libxml2 refused the document.
    ParsedDoc tree;
    bool cutAtALimit = false;
    std::string diagnostics;
    // The name a listing of it starts with.
    std::string name;

    // loadError's answer for a Document of it: a tree cut at a limit is
    // refused.
    std::string loadError() const
    {
        if (tree == nullptr || cutAtALimit)
            return parsingFailed;
        return xmlDocGetRootElement(tree.get()) == nullptr ? "Document doesn't contain mandatory root Element"
                                                           : loaded;
    }
    // The listing of the tree as Element copies it, or the failure a Document
    // must end in.
    std::string listingOrFailure() const
    {
        if (loadError() != loaded)
            return loadError();
        const XML::Element copy(xmlDocGetRootElement(tree.get()));
        std::ostringstream out;
        out << "File: " << name << "\n";
        copy.dump(out, 0);
        return out.str();
    }
    // linesOf the tree, or the failure a Document must end in.
    std::string linesOrFailure() const
    {
        return loadError() != loaded ? loadError() : linesOf(xmlDocGetRootElement(tree.get()));
    }
};

// `parse` answers a ParsedDoc; `name` is the one a Document of the same input
// lists under, and `documentBytes` the size of the input.
template <typename Parse>
Libxml2sOutcome libxml2sOwnOutcome(Parse parse, const std::string& name, std::size_t documentBytes)
{
    Libxml2sOutcome outcome;
    outcome.name = name;
    outcome.diagnostics = standardErrorOf([&] {
        xmlResetLastError();
        const NumberedLines numbered;
        outcome.tree = parse();
        outcome.cutAtALimit = outcome.tree != nullptr && libxml2KeptATreeCutAtALimit(documentBytes);
    });
    return outcome;
}

// Of a stream's text, as xmlParseMemory parses it.
inline Libxml2sOutcome libxml2sOwnOutcome(const std::string& xml)
{
    return libxml2sOwnOutcome([&] { return parsedByLibxml2(xml); }, "stringstream", xml.size());
}

// Of a file, as xmlParseFile parses it.
inline Libxml2sOutcome libxml2sOwnOutcomeOfFile(const std::string& path)
{
    std::error_code unreadable;
    const auto size = std::filesystem::file_size(path, unreadable);
    return libxml2sOwnOutcome([&] { return ParsedDoc(xmlParseFile(path.c_str())); }, path,
                              unreadable ? 0 : static_cast<std::size_t>(size));
}

// An error as a program's structured handler or xmlGetLastError gives it.
inline std::string errorLine(int domain, int code, int level, int line, int column, const char* message)
{
    return "domain " + std::to_string(domain) + " code " + std::to_string(code) + " level " +
           std::to_string(level) + " line " + std::to_string(line) + " column " + std::to_string(column) +
           ": " + (message != nullptr ? message : "(no message)") + "\n";
}

inline std::string errorLine(const xmlError* error)
{
    if (error == nullptr)
        return "(none)\n";
    return errorLine(error->domain, error->code, error->level, error->line, error->int2, error->message);
}

// Where a diagnostic stands, as a capture gives it and as a structured error
// says: libxml2's warnings, and its errors fatal or not.
inline std::string placeLine(bool isError, int line, int column)
{
    return std::string(isError ? "error" : "warning") + " line " + std::to_string(line) + " column " +
           std::to_string(column) + "\n";
}

// What a program sees of a parse's errors besides standard error: each
// error its structured handler is given, and where each stands; and the
// thread's last error once the parse is over.
struct Reported {
    std::string structured;
    std::string places;
    std::string lastError;
};

// A generic error function that appends what libxml2 gives it to the
// std::string its context points at.
inline void collectGeneric(void* collected, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char piece[512];
    std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    *static_cast<std::string*>(collected) += piece;
}

// libxml2 2.12 makes the handler's error const.
template <typename Error> void collectStructuredError(void* collected, Error* error)
{
    auto& reported = *static_cast<Reported*>(collected);
    reported.structured += errorLine(error);
    reported.places += placeLine(error->level == XML_ERR_ERROR || error->level == XML_ERR_FATAL, error->line,
                                 error->int2);
}

// What a program's DiagnosticsCapture keeps of a load, its texts one after
// another and where each stands, and what reaches standard error meanwhile.
struct Captured {
    std::string text;
    std::string places;
    std::string standardError;
};

template <typename Load> Captured capturedOf(Load load)
{
    Captured captured;
    captured.standardError = standardErrorOf([&] {
        const XML::DiagnosticsCapture capture;
        load();
        for (const XML::Diagnostic& diagnostic : capture.diagnostics()) {
            captured.text += diagnostic.text;
            captured.places += placeLine(diagnostic.level == XML::Diagnostic::Level::error, diagnostic.line,
                                         diagnostic.column);
        }
    });
    return captured;
}

// What libxml2 writes to standard error for a file and for the same text, or
// what loading them as Documents writes; and what each reports. For
// Documents, also what a capture keeps of each load.
struct Diagnostics {
    std::string file;
    std::string text;
    Reported fileReported;
    Reported textReported;
    Captured fileCaptured;
    Captured textCaptured;
};

// Standard error, which only a parse without a structured handler gets, and
// the thread's last error after it; then the structured handler's errors,
// from the same parse again.
template <typename Parse> std::pair<std::string, Reported> diagnosticsOf(Parse parse)
{
    Reported reported;
    const std::string written = standardErrorOf([&] {
        xmlResetLastError();
        parse();
        reported.lastError = errorLine(xmlGetLastError());
        xmlSetStructuredErrorFunc(&reported, collectStructuredError);
        parse();
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlResetLastError();
    });
    return {written, reported};
}

inline Diagnostics diagnosticsOf(std::pair<std::string, Reported> file, std::pair<std::string, Reported> text)
{
    return {file.first, text.first, file.second, text.second, {}, {}};
}

inline Diagnostics libxml2DiagnosticsOf(const std::string& path, const std::string& xml)
{
    return diagnosticsOf(diagnosticsOf([&] { ParsedDoc(xmlParseFile(path.c_str())); }),
                         diagnosticsOf([&] { parsedByLibxml2(xml); }));
}

inline Diagnostics libraryDiagnosticsOf(const std::string& path, const std::string& xml)
{
    Diagnostics diagnostics = diagnosticsOf(diagnosticsOf([&] { loadError(path); }),
                                            diagnosticsOf([&] { loadError(streamOf(xml)); }));
    diagnostics.fileCaptured = capturedOf([&] { loadError(path); });
    diagnostics.textCaptured = capturedOf([&] { loadError(streamOf(xml)); });
    return diagnostics;
}

// Where each of libxml2's own structured errors for a parse stands.
template <typename Parse> std::string placesOf(Parse parse)
{
    Reported reported;
    xmlSetStructuredErrorFunc(&reported, collectStructuredError);
    parse();
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return reported.places;
}

// A directory of its own under the temporary directory, removed with all it
// holds when it goes.
class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xmldoc_test.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    // Empty when the directory could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file under the working directory, which is the test process's own
// (working_directory.cpp), removed when the test ends.
class TempFile {
public:
    TempFile(const std::string& path, const std::string& content) : path_(path)
    {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace test

#endif
