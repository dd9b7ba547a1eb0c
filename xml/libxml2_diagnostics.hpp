// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP
#define XMLDOC_XML_LIBXML2_DIAGNOSTICS_HPP

#include "xml/xml.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string_view>
#include <vector>

namespace XML {

// The diagnostics that libxml2's own tree builder raises itself, raised the
// same way: the same handlers receive them, the same text reaches standard
// error by default, and the parser context and the last error are left as
// libxml2 leaves them.

// A text or CDATA node grown past limits::maxTextBytes; libxml2 before 2.13
// reports it as running out of memory. The parser is stopped.
void raiseHugeTextNode(xmlParserCtxt& context) noexcept;

// Whether the thread's last error, one of running out of memory, is libxml2's
// own report of that limit (before 2.13, from the callbacks that build an
// entity's nodes), which tells it only by its message.
bool lastErrorIsHugeTextNode() noexcept;

// An element deeper than limits::maxDepth, as libxml2's tree builder refuses
// it from 2.14 on (defined from then), stopping the parser.
void raiseExcessiveDepth(xmlParserCtxt& context) noexcept;

// Whether the parse stopped where libxml2 would look more than
// limits::maxTextBytes ahead in its input, which 2.12 reports as running out of memory,
// keeping the document it had; the others report it as an error.
bool stoppedAtLookupLimit(const xmlParserCtxt& context) noexcept;

// An xml:id attribute whose value (as written, references unexpanded) is not
// an NCName.
void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept;

// The library's own refusal of a document: `reason` is reported through
// libxml2's error reporting as one line, "xmldoc: " and the reason (so that
// it goes wherever the program sends libxml2's diagnostics: by default to
// standard error, as "error : xmldoc: REASON"), then
// Exception("Document parsing failed") is thrown.
[[noreturn]] void refuseDocument(std::string_view reason);

// While the thread has a DiagnosticsCapture, what the library does with
// libxml2 in a scope's lifetime reports its diagnostics to the innermost:
// the thread's structured and generic handlers are the scope's, and the
// program's are put back after. Without a capture, or within another scope,
// it does nothing.
class CapturingScope {
public:
    CapturingScope() noexcept;
    ~CapturingScope();
    CapturingScope(const CapturingScope&) = delete;
    CapturingScope& operator=(const CapturingScope&) = delete;

    // The load's context, which libxml2 2.13 reports running out of memory
    // for with no context in the error.
    void lend(const xmlParserCtxt& context) noexcept;
    // std::bad_alloc when a diagnostic could not be kept.
    static void throwIfIncomplete();

    struct Sink {
        std::vector<Diagnostic>* kept = nullptr;
        const xmlParserCtxt* context = nullptr;
        // Text of no structured error (libxml2 writes some to the generic
        // channel alone) goes to a diagnostic of its own.
        bool inReport = false;
        bool strayOpen = false;
        bool lost = false;
    };

private:
    Sink sink;
    xmlStructuredErrorFunc programStructured = nullptr;
    void* programStructuredData = nullptr;
    xmlGenericErrorFunc programGeneric = nullptr;
    void* programGenericData = nullptr;
};

} // namespace XML

#endif
