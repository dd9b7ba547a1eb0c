// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_CONTEXT_HPP
#define XMLDOC_XML_LIBXML2_CONTEXT_HPP

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlversion.h>

#include <cstddef>

namespace XML::parserContext {

// The parser context's state that the library reads and writes: through the
// accessor libxml2 gives from the version that gives it (2.14 and 2.15 add
// them, and deprecate the fields for programs), through the field where
// there is none. No other file touches a field of the context itself, so a
// libxml2 that removes one changes this file alone.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

// The document node libxml2 builds, with the DTD and the entities. (2.14's
// xmlCtxtGetDocument is no reader: it takes the document from the context,
// and frees one that is not well-formed.)
inline xmlDoc* document(const xmlParserCtxt& parser) noexcept { return parser.myDoc; }

// Takes the document from the context, which frees it no more.
inline xmlDoc* takeDocument(xmlParserCtxt& parser) noexcept
{
    xmlDoc* const doc = parser.myDoc;
    parser.myDoc = nullptr;
    return doc;
}

inline void* privateData(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21400
    return xmlCtxtGetPrivate(&parser);
#else
    return parser._private;
#endif
}

inline void setPrivateData(xmlParserCtxt& parser, void* data) noexcept
{
#if LIBXML_VERSION >= 21400
    xmlCtxtSetPrivate(&parser, data);
#else
    parser._private = data;
#endif
}

inline xmlSAXHandler& saxHandler(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21400
    return *xmlCtxtGetSaxHandler(&parser);
#else
    return *parser.sax;
#endif
}

// The SAX handler, or none: libxml2's reporting checks for one.
inline const xmlSAXHandler* saxHandlerOrNull(const xmlParserCtxt& parser) noexcept { return parser.sax; }

inline xmlValidCtxt& validation(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21400
    return *xmlCtxtGetValidCtxt(&parser);
#else
    return parser.vctxt;
#endif
}

inline bool isWellFormed(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21400
    return (xmlCtxtGetStatus(&parser) & XML_STATUS_NOT_WELL_FORMED) == 0;
#else
    return parser.wellFormed != 0;
#endif
}

// The code of the parse's last error, or of a stop; libxml2 has no accessor.
inline int errorNumber(const xmlParserCtxt& parser) noexcept { return parser.errNo; }

// Whether the events come from the DTD.
inline bool inSubset(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21500
    return xmlCtxtIsInSubset(&parser) != 0;
#else
    return parser.inSubset != 0;
#endif
}

// The element libxml2's tree builder is in, or none. (2.15's xmlCtxtGetNode
// answers the document node for none.) libxml2 has no setter: its tree
// builder sets the field itself.
inline const xmlNode* currentNode(const xmlParserCtxt& parser) noexcept { return parser.node; }
inline void setCurrentNode(xmlParserCtxt& parser, xmlNode* node) noexcept { parser.node = node; }

// The line of the input being read, as libxml2 counts it; 0 with no input.
inline int currentLine(xmlParserCtxt& parser) noexcept
{
#if LIBXML_VERSION >= 21500
    int line = 0;
    return xmlCtxtGetInputPosition(&parser, -1, nullptr, &line, nullptr, nullptr) == 0 ? line : 0;
#else
    return parser.input != nullptr ? parser.input->line : 0;
#endif
}

// The parser's stack of names holds what libxml2's tree builder keeps in its
// stack of nodes: the elements open above a start tag, and in an entity's
// content also those open where the entity is parsed and the one name that
// stands for the entity.
inline std::size_t elementsOpenAbove(const xmlParserCtxt& parser) noexcept
{
    return static_cast<std::size_t>(parser.nameNr);
}

// The directory that relative names in the document are read from, for a
// context made for a file name without one; libxml2 has no accessor.
inline void setDirectoryIfUnset(xmlParserCtxt& parser, const char* fileName) noexcept
{
    if (parser.directory == nullptr)
        parser.directory = xmlParserGetDirectory(fileName);
}

#if LIBXML_VERSION < 21500
// As xmlCreateFileParserCtxt sets it before 2.15: nodes keep their line numbers.
inline void numberLines(xmlParserCtxt& parser) noexcept { parser.linenumbers = 1; }
#endif

// What libxml2's own reporting of an error reads and writes in the context,
// which the library's raising of its few errors does as libxml2 does (see
// libxml2_diagnostics.cpp).

// The input being read, and the one an error is placed in: an entity's text
// has no file name, and its errors are placed where it is referred to.
inline const xmlParserInput* currentInput(const xmlParserCtxt& parser) noexcept { return parser.input; }
inline const xmlParserInput* locatingInput(const xmlParserCtxt& parser) noexcept
{
    const xmlParserInput* input = parser.input;
    if (input != nullptr && input->filename == nullptr && parser.inputNr > 1)
        input = parser.inputTab[parser.inputNr - 2];
    return input;
}

inline xmlError& lastError(xmlParserCtxt& parser) noexcept { return parser.lastError; }
inline const xmlError& lastError(const xmlParserCtxt& parser) noexcept { return parser.lastError; }
inline void setErrorNumber(xmlParserCtxt& parser, int code) noexcept { parser.errNo = code; }

#if LIBXML_VERSION >= 21100
// The errors reported so far, which libxml2 caps (from 2.11 on).
inline unsigned short errorCount(const xmlParserCtxt& parser) noexcept { return parser.nbErrors; }
inline void countError(xmlParserCtxt& parser) noexcept { ++parser.nbErrors; }
#endif

// The flag itself, as libxml2's reporting reads it (isWellFormed also says
// not well-formed after a catastrophic error).
inline bool wellFormedSoFar(const xmlParserCtxt& parser) noexcept { return parser.wellFormed != 0; }
inline void markNotWellFormed(xmlParserCtxt& parser) noexcept { parser.wellFormed = 0; }
inline void markNotValid(xmlParserCtxt& parser) noexcept { parser.valid = 0; }
inline bool recovers(const xmlParserCtxt& parser) noexcept { return parser.recovery != 0; }

// 0 while the parse reports events, 1 once a fatal error stops them, 2 once
// the parser is stopped.
inline int eventsDisabled(const xmlParserCtxt& parser) noexcept { return parser.disableSAX; }
inline void disableEvents(xmlParserCtxt& parser, int how) noexcept { parser.disableSAX = how; }
inline bool atEnd(const xmlParserCtxt& parser) noexcept { return parser.instate == XML_PARSER_EOF; }
inline void markAtEnd(xmlParserCtxt& parser) noexcept { parser.instate = XML_PARSER_EOF; }

// The handlers libxml2 picks an error's among.
struct ErrorHandlers {
    bool reportsErrors;
    xmlStructuredErrorFunc contextHandler; // 2.13's xmlCtxtSetErrorHandler
    void* contextHandlerData;
    xmlStructuredErrorFunc saxStructured; // a SAX2 handler's serror
    xmlGenericErrorFunc saxError;
    void* userData;
    xmlGenericErrorFunc validityError;
    void* validityData;
};

inline ErrorHandlers errorHandlers(const xmlParserCtxt& parser) noexcept
{
    ErrorHandlers handlers{};
    handlers.reportsErrors = (parser.options & XML_PARSE_NOERROR) == 0;
#if LIBXML_VERSION >= 21300
    handlers.contextHandler = parser.errorHandler;
    handlers.contextHandlerData = parser.errorCtxt;
#endif
    if (parser.sax != nullptr) {
        if (parser.sax->initialized == XML_SAX2_MAGIC)
            handlers.saxStructured = parser.sax->serror;
        handlers.saxError = parser.sax->error;
    }
    handlers.userData = parser.userData;
    handlers.validityError = parser.vctxt.error;
    handlers.validityData = parser.vctxt.userData;
    return handlers;
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

} // namespace XML::parserContext

#endif
