// SPDX-License-Identifier: MIT
#include <libxml/xmlversion.h>

#if LIBXML_VERSION < 21400
// libxml2 2.9 declares its error-raising entry point only for its own
// sources, behind IN_LIBXML; the library exports it. It is the one way to
// raise a diagnostic that is exactly one of libxml2's, so this file alone asks
// for the declaration.
#define IN_LIBXML
#include <libxml/xmlerror.h>
#undef IN_LIBXML
#else
#include <libxml/xmlerror.h>
#endif

#include "xml/libxml2_diagnostics.hpp"

#include "xml/libxml2_settings.hpp"
#include "xml/messages.hpp"
#include "xml/xml.hpp"

#include <libxml/parserInternals.h>

#include <cstddef>
#include <new>
#include <string>

namespace XML {

namespace {

#if LIBXML_VERSION < 21400

xmlStructuredErrorFunc structuredHandlerOf(const xmlParserCtxt& context) noexcept
{
    return context.sax != nullptr && context.sax->initialized == XML_SAX2_MAGIC ? context.sax->serror
                                                                                : nullptr;
}

void raiseRefusal(const char* reason) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libxml2's reporting is variadic.
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_NONE, XML_ERR_INTERNAL_ERROR,
                    XML_ERR_ERROR, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "xmldoc: %s\n", reason);
}

#else

// libxml2 2.15 exports no way to raise an error: what its xmlCtxtErr does for
// a parser context, and xmlRaiseError for none, is done here from the fields
// and functions it declares (xmlCtxtIsStopped and xmlCtxtGetStatus are
// 2.14's). It deprecates those fields for programs, meaning only its own
// functions to reach them; this file is the one place that does.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

// xmlCtxtErr's cap on the errors one parse reports.
constexpr unsigned short maxErrors = 100;

// The most elements libxml2 2.15's tree builder keeps open (its parser
// refuses only an element deeper than 257).
constexpr std::size_t maxDepth = 256;

struct Channel {
    xmlStructuredErrorFunc structured = nullptr;
    xmlGenericErrorFunc generic = nullptr;
    void* data = nullptr;
};

// The handler xmlCtxtErr picks for an error of `domain`.
Channel channelOf(const xmlParserCtxt& context, int domain) noexcept
{
    if ((context.options & XML_PARSE_NOERROR) != 0)
        return {};
    if (context.errorHandler != nullptr)
        return {.structured = context.errorHandler, .data = context.errorCtxt};
    if (context.sax->initialized == XML_SAX2_MAGIC && context.sax->serror != nullptr)
        return {.structured = context.sax->serror, .data = context.userData};
    if (domain == XML_FROM_VALID || domain == XML_FROM_DTD)
        return {.generic = context.vctxt.error, .data = context.vctxt.userData};
    return {.generic = context.sax->error, .data = context.userData};
}

// As xmlRaiseError: the error becomes the thread's last error too, and goes
// to the structured handler, else the program's structured handler for the
// thread, else the generic channel. libxml2's own default handlers format it
// with xmlFormatError, to the thread's generic error function.
void deliver(xmlError& error, const Channel& channel) noexcept
{
    // No other function gives the thread's last error to write to before an
    // error has been raised; libxml2 hands it out const, but it is the
    // thread's own, which libxml2 writes itself.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    xmlCopyError(&error, const_cast<xmlError*>(__xmlLastError()));
    const xmlStructuredErrorFunc threadStructured = *__xmlStructuredError();
    if (channel.structured != nullptr) {
        channel.structured(channel.data, &error);
    } else if (threadStructured != nullptr) {
        threadStructured(*__xmlStructuredErrorContext(), &error);
    } else if (channel.generic == nullptr || channel.generic == xmlParserError ||
               channel.generic == xmlParserWarning || channel.generic == xmlParserValidityError ||
               channel.generic == xmlParserValidityWarning) {
        xmlFormatError(&error, *__xmlGenericError(), *__xmlGenericErrorContext());
    } else {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libxml2's reporting is variadic.
        channel.generic(channel.data, "%s", error.message);
    }
}

// An error of the parse, as xmlCtxtErr raises it: counted, marking the
// document not well-formed when fatal, and stopping the parser when it is a
// resource limit.
void raiseParserError(xmlParserCtxt& context, int domain, xmlParserErrors code, xmlErrorLevel level,
                      const char* str1, int int1, const char* message) noexcept
{
    if (xmlCtxtIsStopped(&context) != 0 || (xmlCtxtGetStatus(&context) & XML_STATUS_CATASTROPHIC_ERROR) != 0)
        return;
    if (code == XML_ERR_RESOURCE_LIMIT) {
        context.disableSAX = 2;
    } else {
        if (context.nbErrors >= maxErrors && (level < XML_ERR_FATAL || context.wellFormed == 0))
            return;
        if (level == XML_ERR_FATAL && context.recovery == 0)
            context.disableSAX = 1;
    }
    if (level == XML_ERR_FATAL)
        context.wellFormed = 0;
    context.errNo = code;
    ++context.nbErrors;
    xmlParserInputPtr input = context.input;
    if (input != nullptr && input->filename == nullptr && context.inputNr > 1)
        input = context.inputTab[context.inputNr - 2];
    // xmlCopyError copies each string; the error only lends them, though its
    // fields are not const.
    xmlError error{};
    error.domain = domain;
    error.code = code;
    error.message = const_cast<char*>(message); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    error.level = level;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    error.file = input != nullptr ? const_cast<char*>(input->filename) : nullptr;
    error.line = input != nullptr ? input->line : 0;
    error.str1 = const_cast<char*>(str1); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    error.int1 = int1;
    error.int2 = input != nullptr ? input->col : 0;
    error.ctxt = &context;
    if (xmlCopyError(&error, &context.lastError) < 0) {
        xmlCtxtErrMemory(&context);
        return;
    }
    deliver(context.lastError, channelOf(context, domain));
}

void raiseRefusal(const char* reason)
{
    const std::string message = std::string("xmldoc: ") + reason + "\n";
    xmlError error{};
    error.domain = XML_FROM_NONE;
    error.code = XML_ERR_INTERNAL_ERROR;
    // Lent, as in raiseParserError.
    error.message = const_cast<char*>(message.c_str()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    error.level = XML_ERR_ERROR;
    deliver(error, {});
}

// The parser's stack of names holds what libxml2's tree builder keeps in its
// stack of nodes: the elements open above a start tag, and in an entity's
// content also those open where the entity is parsed and the one name that
// stands for the entity.
std::size_t elementsOpenAbove(const xmlParserCtxt& context) noexcept
{
    return static_cast<std::size_t>(context.nameNr);
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

#endif

} // namespace

#if LIBXML_VERSION < 21400

void raiseHugeTextNode(xmlParserCtxt& context) noexcept
{
    const char* const outOfMemory = "out of memory\n";
    context.errNo = XML_ERR_NO_MEMORY;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libxml2's reporting is variadic.
    __xmlRaiseError(structuredHandlerOf(context), context.vctxt.error, context.vctxt.userData, &context,
                    nullptr, XML_FROM_PARSER, XML_ERR_NO_MEMORY, XML_ERR_ERROR, nullptr, 0, outOfMemory,
                    nullptr, nullptr, 0, 0, "xmlSAX2Characters: huge text node");
    context.errNo = XML_ERR_NO_MEMORY;
    context.instate = XML_PARSER_EOF;
    context.disableSAX = 1;
}

void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept
{
    if (context.disableSAX != 0 && context.instate == XML_PARSER_EOF)
        return;
    context.errNo = XML_DTD_XMLID_VALUE;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libxml2's reporting is variadic.
    __xmlRaiseError(structuredHandlerOf(context), context.vctxt.error, context.vctxt.userData, &context,
                    nullptr, XML_FROM_DTD, XML_DTD_XMLID_VALUE, XML_ERR_ERROR, nullptr, 0, value, nullptr,
                    nullptr, 0, 0, "xml:id : attribute value %s is not an NCName\n", value);
    context.valid = 0;
}

// libxml2 2.9's parser refuses a document nested too deep itself.
bool refuseDepth(xmlParserCtxt& /*context*/) noexcept { return false; }

#else

void raiseHugeTextNode(xmlParserCtxt& context) noexcept
{
    const char* const info = "Text node too long, try XML_PARSE_HUGE";
    raiseParserError(context, XML_FROM_PARSER, XML_ERR_RESOURCE_LIMIT, XML_ERR_FATAL, info, 0,
                     "Resource limit exceeded: Text node too long, try XML_PARSE_HUGE\n");
}

bool refuseDepth(xmlParserCtxt& context) noexcept
{
    if (elementsOpenAbove(context) < maxDepth)
        return false;
    raiseParserError(context, XML_FROM_PARSER, XML_ERR_RESOURCE_LIMIT, XML_ERR_FATAL, nullptr,
                     static_cast<int>(maxDepth),
                     "Excessive depth in document: 256, use XML_PARSE_HUGE option\n");
    return true;
}

// libxml2 reports running out of memory instead of an error it cannot
// format.
void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept
{
    std::string message;
    try {
        message = std::string("xml:id : attribute value ") + value + " is not an NCName\n";
    } catch (const std::bad_alloc&) {
        xmlCtxtErrMemory(&context);
        return;
    }
    raiseParserError(context, XML_FROM_PARSER, XML_DTD_XMLID_VALUE, XML_ERR_ERROR, value, 0, message.c_str());
}

#endif

void refuseDocument(const char* reason)
{
    initialiseLibxml2();
    // No parser context: the refusal is of the document as a whole, and one
    // line says it.
    raiseRefusal(reason);
    throw Exception(parsingFailed);
}

} // namespace XML
