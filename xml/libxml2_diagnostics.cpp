// SPDX-License-Identifier: MIT
#include "xml/libxml2_diagnostics.hpp"

#include "xml/libxml2_context.hpp"

#include "xml/diagnostics_capture.hpp"
#include "xml/libxml2_startup.hpp"
#include "xml/limits.hpp"
#include "xml/messages.hpp"
#include "xml/xml.hpp"

#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace XML {

namespace {

// libxml2's report of an xml:id value that is not an NCName.
std::string xmlIdNotNCName(const char* value)
{
    return std::string("xml:id : attribute value ") + value + " is not an NCName\n";
}

std::string refusalMessage(std::string_view reason)
{
    std::string message = "xmldoc: ";
    message += reason;
    message += '\n';
    return message;
}

// xmlCtxtErr's cap on the errors one parse reports (libxml2 2.11's
// __xmlRaiseError first had it).
[[maybe_unused]] constexpr unsigned short maxErrors = 100;

#if LIBXML_VERSION < 21300

// libxml2 before 2.13 raises every error through __xmlRaiseError, which 2.9
// and 2.10 declare only for their own sources and 2.11 stops exporting.
// What it does for the three errors raised here is done from functions
// every one of these versions exports; 2.12 deprecates some of them for
// programs (__xmlLastError, the thread's handlers), not for this.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
struct LegacyError {
    xmlStructuredErrorFunc structured;
    xmlGenericErrorFunc channel;
    void* data;
    xmlParserCtxt* context;
    int domain;
    int code;
    const char* str1;
};

// The domains whose errors xmlReportError places in the parser context's
// input, reading error.ctxt as one.
bool hasParserContext(int domain) noexcept
{
    return domain == XML_FROM_PARSER || domain == XML_FROM_HTML || domain == XML_FROM_DTD ||
           domain == XML_FROM_NAMESPACE || domain == XML_FROM_IO || domain == XML_FROM_VALID;
}

const char* domainPrefix(int domain) noexcept
{
    switch (domain) {
    case XML_FROM_PARSER:
    case XML_FROM_XPOINTER:
        return "parser ";
    case XML_FROM_NAMESPACE:
        return "namespace ";
    case XML_FROM_DTD:
    case XML_FROM_VALID:
        return "validity ";
    case XML_FROM_HTML:
        return "HTML parser ";
    case XML_FROM_MEMORY:
        return "memory ";
    case XML_FROM_OUTPUT:
        return "output ";
    case XML_FROM_IO:
        return "I/O ";
    case XML_FROM_XINCLUDE:
        return "XInclude ";
    case XML_FROM_XPATH:
        return "XPath ";
    case XML_FROM_REGEXP:
        return "regexp ";
    case XML_FROM_MODULE:
        return "module ";
    case XML_FROM_SCHEMASV:
        return "Schemas validity ";
    case XML_FROM_SCHEMASP:
        return "Schemas parser ";
    case XML_FROM_RELAXNGP:
        return "Relax-NG parser ";
    case XML_FROM_RELAXNGV:
        return "Relax-NG validity ";
    case XML_FROM_CATALOG:
        return "Catalog ";
    case XML_FROM_C14N:
        return "C14N ";
    case XML_FROM_XSLT:
        return "XSLT ";
    case XML_FROM_I18N:
        return "encoding ";
    case XML_FROM_SCHEMATRONV:
        return "schematron ";
    case XML_FROM_BUFFER:
        return "internal buffer ";
    case XML_FROM_URI:
        return "URI ";
    default:
        return "";
    }
}

// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): libxml2's channels are variadic.

// Where xmlReportError says an error stands, before its domain and level.
void writePlace(const xmlError& error, const xmlParserCtxt* context, const xmlParserInput* input,
                xmlGenericErrorFunc channel, void* data) noexcept
{
    if (context != nullptr) {
        if (input != nullptr && input->filename != nullptr)
            channel(data, "%s:%d: ", input->filename, input->line);
        else if (input != nullptr && error.line != 0 && error.domain == XML_FROM_PARSER)
            channel(data, "Entity: line %d: ", input->line);
    } else if (error.file != nullptr) {
        channel(data, "%s:%d: ", error.file, error.line);
    } else if (error.line != 0 && (error.domain == XML_FROM_PARSER || error.domain == XML_FROM_SCHEMASV ||
                                   error.domain == XML_FROM_SCHEMASP || error.domain == XML_FROM_DTD ||
                                   error.domain == XML_FROM_RELAXNGP || error.domain == XML_FROM_RELAXNGV)) {
        channel(data, "Entity: line %d: ", error.line);
    }
}

// The lines of the input around it, and of the entity it is in; the context
// lines go to the thread's generic channel.
void writeContext(const xmlError& error, const xmlParserInput* input, const xmlParserInput* entity,
                  xmlGenericErrorFunc channel, void* data) noexcept
{
    // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast): libxml2 reads the inputs only.
    xmlParserPrintFileContext(const_cast<xmlParserInput*>(input));
    if (entity == nullptr)
        return;
    if (entity->filename != nullptr)
        channel(data, "%s:%d: \n", entity->filename, entity->line);
    else if (error.line != 0 && error.domain == XML_FROM_PARSER)
        channel(data, "Entity: line %d: \n", entity->line);
    xmlParserPrintFileContext(const_cast<xmlParserInput*>(entity));
    // NOLINTEND(cppcoreguidelines-pro-type-const-cast)
}

// As xmlReportError, which libxml2 exports no way to, formats any error for
// its default handlers: with the lines of the input around it, which
// xmlParserPrintFileContext gives on the thread's generic channel, the
// channel that a default handler writes to (no channel: that one).
void report(const xmlError& error, xmlGenericErrorFunc channel, void* data) noexcept
{
    if (channel == nullptr) {
        channel = *__xmlGenericError();
        data = *__xmlGenericErrorContext();
    }
    if (error.code == XML_ERR_OK)
        return;
    const xmlParserCtxt* const context =
        hasParserContext(error.domain) ? static_cast<const xmlParserCtxt*>(error.ctxt) : nullptr;
    const xmlParserInput* const input = context != nullptr ? parserContext::locatingInput(*context) : nullptr;
    const xmlParserInput* const current =
        context != nullptr ? parserContext::currentInput(*context) : nullptr;
    const xmlParserInput* const entity = input != current ? current : nullptr;
    writePlace(error, context, input, channel, data);
    const auto* const node = static_cast<const xmlNode*>(error.node);
    if (node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr)
        channel(data, "element %s: ", node->name);
    channel(data, "%s", domainPrefix(error.domain));
    channel(data, error.level == XML_ERR_NONE      ? ": "
                  : error.level == XML_ERR_WARNING ? "warning : "
                                                   : "error : ");
    if (error.message == nullptr) {
        channel(data, "%s\n", "out of memory error");
    } else {
        const std::size_t length = std::strlen(error.message);
        channel(data, length > 0 && error.message[length - 1] != '\n' ? "%s\n" : "%s", error.message);
    }
    if (context != nullptr)
        writeContext(error, input, entity, channel, data);
    if (error.domain == XML_FROM_XPATH && error.str1 != nullptr && error.int1 >= 0 && error.int1 < 100 &&
        static_cast<std::size_t>(error.int1) < std::strlen(error.str1)) {
        channel(data, "%s\n", error.str1);
        channel(data, "%*s^\n", error.int1, "");
    }
}

// NOLINTEND(cppcoreguidelines-pro-type-vararg)

// libxml2 2.11 stops exporting xmlGenericErrorDefaultFunc; it is what
// xmlSetGenericErrorFunc installs for no handler. The thread's own handler is
// put back at once.
xmlGenericErrorFunc genericDefault() noexcept
{
    static const xmlGenericErrorFunc function = [] {
        const xmlGenericErrorFunc handler = *__xmlGenericError();
        void* const data = *__xmlGenericErrorContext();
        xmlSetGenericErrorFunc(nullptr, nullptr);
        const xmlGenericErrorFunc installed = *__xmlGenericError();
        xmlSetGenericErrorFunc(data, handler);
        return installed;
    }();
    return function;
}

bool isDefaultHandler(xmlGenericErrorFunc channel) noexcept
{
    return channel == xmlParserError || channel == xmlParserWarning || channel == xmlParserValidityError ||
           channel == xmlParserValidityWarning;
}

// As __xmlRaiseError, for an error of level XML_ERR_ERROR: it becomes the
// context's last error and the thread's, and goes to the structured handler
// (the context's, else the thread's), else to the channel (the one given,
// else the context's error handler, else the thread's generic one).
void raise(LegacyError raised, const char* message) noexcept
{
    xmlParserCtxt* const context = raised.domain == XML_FROM_NONE ? nullptr : raised.context;
#if LIBXML_VERSION >= 21100
    if (context != nullptr) {
        if (parserContext::errorCount(*context) >= maxErrors)
            return;
        parserContext::countError(*context);
    }
#endif
    const parserContext::ErrorHandlers handlers =
        context != nullptr ? parserContext::errorHandlers(*context) : parserContext::ErrorHandlers{};
    if (raised.structured == nullptr && handlers.saxStructured != nullptr) {
        raised.structured = handlers.saxStructured;
        raised.data = handlers.userData;
    }
    if (raised.structured == nullptr) {
        raised.structured = *__xmlStructuredError();
        if (raised.structured != nullptr)
            raised.data = *__xmlStructuredErrorContext();
    }
    xmlError error{};
    error.domain = raised.domain;
    error.code = raised.code;
    // xmlCopyError copies each string; the error only lends them, though its
    // fields are not const.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast)
    error.message = const_cast<char*>(message);
    error.level = XML_ERR_ERROR;
    if (context != nullptr) {
        if (const xmlParserInput* const input = parserContext::locatingInput(*context)) {
            error.file = const_cast<char*>(input->filename);
            error.line = input->line;
            error.int2 = input->col;
        }
    }
    error.str1 = const_cast<char*>(raised.str1);
    // NOLINTEND(cppcoreguidelines-pro-type-const-cast)
    error.ctxt = raised.context;
    xmlError* const threadLast = __xmlLastError();
    xmlError* const last = context != nullptr ? &parserContext::lastError(*context) : threadLast;
    xmlCopyError(&error, last);
    if (last != threadLast)
        xmlCopyError(last, threadLast);
    if (raised.structured != nullptr) {
        raised.structured(raised.data, last);
        return;
    }
    if (context != nullptr && raised.channel == nullptr && *__xmlStructuredError() == nullptr &&
        parserContext::saxHandlerOrNull(*context) != nullptr) {
        raised.channel = handlers.saxError;
        raised.data = handlers.userData;
    } else if (raised.channel == nullptr) {
        raised.channel = *__xmlGenericError();
        raised.data = context != nullptr ? context : *__xmlGenericErrorContext();
    }
    if (raised.channel == nullptr)
        return;
    if (isDefaultHandler(raised.channel))
        report(*last, nullptr, nullptr);
    else if (raised.channel == genericDefault())
        report(*last, raised.channel, raised.data);
    else
        raised.channel(raised.data, "%s", message); // NOLINT(cppcoreguidelines-pro-type-vararg)
}

void raiseRefusal(std::string_view reason)
{
    const std::string message = refusalMessage(reason);
    raise({.structured = nullptr,
           .channel = nullptr,
           .data = nullptr,
           .context = nullptr,
           .domain = XML_FROM_NONE,
           .code = XML_ERR_INTERNAL_ERROR,
           .str1 = nullptr},
          message.c_str());
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

#else

// libxml2 2.13 raises a parser's errors through xmlCtxtErr, and exports no
// way to raise one: what xmlCtxtErr does for a parser context, and
// xmlRaiseError for none, is done here from the fields and functions it
// declares. 2.14 deprecates those fields for programs, meaning only its own
// functions to reach them; this file is the one place that does.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

struct Channel {
    xmlStructuredErrorFunc structured = nullptr;
    xmlGenericErrorFunc generic = nullptr;
    void* data = nullptr;
};

// The handler xmlCtxtErr picks for an error of `domain`.
Channel channelOf(const xmlParserCtxt& context, int domain) noexcept
{
    const parserContext::ErrorHandlers handlers = parserContext::errorHandlers(context);
    if (!handlers.reportsErrors)
        return {};
    if (handlers.contextHandler != nullptr)
        return {.structured = handlers.contextHandler, .data = handlers.contextHandlerData};
    if (handlers.saxStructured != nullptr)
        return {.structured = handlers.saxStructured, .data = handlers.userData};
    if (domain == XML_FROM_VALID || domain == XML_FROM_DTD)
        return {.generic = handlers.validityError, .data = handlers.validityData};
    return {.generic = handlers.saxError, .data = handlers.userData};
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

// xmlCtxtErr's bookkeeping before it reports an error: whether the error is
// reported at all. 2.15 stops the parser at a resource limit itself; 2.13 and
// 2.14 leave that to the caller, and mark the document after the report.
bool countError(xmlParserCtxt& context, xmlParserErrors code, xmlErrorLevel level) noexcept
{
#if LIBXML_VERSION >= 21500
    if (xmlCtxtIsStopped(&context) != 0 || (xmlCtxtGetStatus(&context) & XML_STATUS_CATASTROPHIC_ERROR) != 0)
        return false;
    if (code == XML_ERR_RESOURCE_LIMIT) {
        parserContext::disableEvents(context, 2);
    } else {
        if (parserContext::errorCount(context) >= maxErrors &&
            (level < XML_ERR_FATAL || !parserContext::wellFormedSoFar(context)))
            return false;
        if (level == XML_ERR_FATAL && !parserContext::recovers(context))
            parserContext::disableEvents(context, 1);
    }
    if (level == XML_ERR_FATAL)
        parserContext::markNotWellFormed(context);
    parserContext::setErrorNumber(context, code);
    parserContext::countError(context);
    return true;
#else
    static_cast<void>(code);
    if (parserContext::eventsDisabled(context) > 1)
        return false;
#if LIBXML_VERSION >= 21400
    if ((xmlCtxtGetStatus(&context) & XML_STATUS_CATASTROPHIC_ERROR) != 0)
        return false;
#endif
    if (parserContext::errorCount(context) >= maxErrors &&
        (level < XML_ERR_FATAL || !parserContext::wellFormedSoFar(context)))
        return false;
    parserContext::countError(context);
    return true;
#endif
}

// What 2.13 and 2.14's xmlCtxtErr does after the report (2.13 also when the
// error went unreported for the cap), and their xmlHaltParser.
void markError([[maybe_unused]] xmlParserCtxt& context, [[maybe_unused]] xmlParserErrors code,
               [[maybe_unused]] xmlErrorLevel level) noexcept
{
#if LIBXML_VERSION < 21500
    if (level >= XML_ERR_ERROR)
        parserContext::setErrorNumber(context, code);
    if (level == XML_ERR_FATAL) {
        parserContext::markNotWellFormed(context);
        if (!parserContext::recovers(context))
            parserContext::disableEvents(context, 1);
    }
#endif
}

[[maybe_unused]] void haltParser(xmlParserCtxt& context) noexcept
{
    parserContext::markAtEnd(context);
    parserContext::disableEvents(context, 2);
}

// An error of the parse, as xmlCtxtErr raises it: counted, and marking the
// document not well-formed when fatal.
void raiseParserError(xmlParserCtxt& context, int domain, xmlParserErrors code, xmlErrorLevel level,
                      const char* str1, int int1, const char* message) noexcept
{
    if (!countError(context, code, level)) {
        if (LIBXML_VERSION < 21400 && parserContext::eventsDisabled(context) <= 1)
            markError(context, code, level);
        return;
    }
    const xmlParserInput* const input = parserContext::locatingInput(context);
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
    xmlError& last = parserContext::lastError(context);
    if (xmlCopyError(&error, &last) < 0) {
        xmlCtxtErrMemory(&context);
        return;
    }
    deliver(last, channelOf(context, domain));
    markError(context, code, level);
}

void raiseRefusal(std::string_view reason)
{
    const std::string message = refusalMessage(reason);
    xmlError error{};
    error.domain = XML_FROM_NONE;
    error.code = XML_ERR_INTERNAL_ERROR;
    // Lent, as in raiseParserError.
    error.message = const_cast<char*>(message.c_str()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    error.level = XML_ERR_ERROR;
    deliver(error, {});
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

#endif

} // namespace

#if LIBXML_VERSION < 21300

namespace {

// As libxml2's tree builder before 2.13 raises its errors: to the SAX2
// handler's structured handler, else the validity context's channel.
void raiseFromTreeBuilder(xmlParserCtxt& context, int domain, int code, const char* str1,
                          const char* message) noexcept
{
    const parserContext::ErrorHandlers handlers = parserContext::errorHandlers(context);
    raise({.structured = handlers.saxStructured,
           .channel = handlers.validityError,
           .data = handlers.validityData,
           .context = &context,
           .domain = domain,
           .code = code,
           .str1 = str1},
          message);
}

} // namespace

void raiseHugeTextNode(xmlParserCtxt& context) noexcept
{
    parserContext::setErrorNumber(context, XML_ERR_NO_MEMORY);
    raiseFromTreeBuilder(context, XML_FROM_PARSER, XML_ERR_NO_MEMORY, "out of memory\n",
                         "xmlSAX2Characters: huge text node");
    parserContext::setErrorNumber(context, XML_ERR_NO_MEMORY);
    parserContext::markAtEnd(context);
    parserContext::disableEvents(context, 1);
}

void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept
{
    if (parserContext::eventsDisabled(context) != 0 && parserContext::atEnd(context))
        return;
    std::string message;
    try {
        message = xmlIdNotNCName(value);
    } catch (const std::bad_alloc&) {
        // As libxml2 reports a failed allocation to its tree builder.
        parserContext::setErrorNumber(context, XML_ERR_NO_MEMORY);
        return;
    }
    parserContext::setErrorNumber(context, XML_DTD_XMLID_VALUE);
    raiseFromTreeBuilder(context, XML_FROM_DTD, XML_DTD_XMLID_VALUE, value, message.c_str());
    parserContext::markNotValid(context);
}

#else

void raiseHugeTextNode(xmlParserCtxt& context) noexcept
{
    const char* const info = "Text node too long, try XML_PARSE_HUGE";
    raiseParserError(context, XML_FROM_PARSER, XML_ERR_RESOURCE_LIMIT, XML_ERR_FATAL, info, 0,
                     "Resource limit exceeded: Text node too long, try XML_PARSE_HUGE\n");
#if LIBXML_VERSION < 21500
    haltParser(context);
#endif
}

#if LIBXML_VERSION >= 21400
void raiseExcessiveDepth(xmlParserCtxt& context) noexcept
{
    char message[80];
    std::snprintf(message, sizeof message, "Excessive depth in document: %zu, use XML_PARSE_HUGE option\n",
                  limits::maxDepth);
    raiseParserError(context, XML_FROM_PARSER, XML_ERR_RESOURCE_LIMIT, XML_ERR_FATAL, nullptr,
                     static_cast<int>(limits::maxDepth), message);
#if LIBXML_VERSION < 21500
    haltParser(context);
#endif
}
#endif

// libxml2 reports running out of memory instead of an error it cannot
// format. It reports this one as a validity error before 2.15.
void raiseXmlIdNotNCName(xmlParserCtxt& context, const char* value) noexcept
{
    std::string message;
    try {
        message = xmlIdNotNCName(value);
    } catch (const std::bad_alloc&) {
        xmlCtxtErrMemory(&context);
        return;
    }
#if LIBXML_VERSION < 21500
    raiseParserError(context, XML_FROM_DTD, XML_DTD_XMLID_VALUE, XML_ERR_ERROR, value, 0, message.c_str());
    parserContext::markNotValid(context);
#else
    raiseParserError(context, XML_FROM_PARSER, XML_DTD_XMLID_VALUE, XML_ERR_ERROR, value, 0, message.c_str());
#endif
}

#endif

bool lastErrorIsHugeTextNode() noexcept
{
    const xmlError* const error = xmlGetLastError();
    return error != nullptr && error->message != nullptr &&
           std::strstr(error->message, "huge text node") != nullptr;
}

#if LIBXML_VERSION >= 21200 && LIBXML_VERSION < 21300
bool stoppedAtLookupLimit(const xmlParserCtxt& context) noexcept
{
    const xmlError& error = parserContext::lastError(context);
    return error.code == XML_ERR_NO_MEMORY && error.message != nullptr &&
           std::strstr(error.message, "Huge input lookup") != nullptr;
}
#else
bool stoppedAtLookupLimit(const xmlParserCtxt& /*context*/) noexcept { return false; }
#endif

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the thread's scope, set by its life
thread_local CapturingScope::Sink* activeSink = nullptr;

// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay):
// libxml2's channels are variadic.
void keepText(CapturingScope::Sink& sink, const char* format, va_list arguments) noexcept
{
    if (sink.lost)
        return;
    try {
        if (!sink.inReport && !sink.strayOpen) {
            sink.kept->emplace_back();
            sink.strayOpen = true;
        }
        std::string& text = sink.kept->back().text;
        va_list measuring;
        va_copy(measuring, arguments);
        const int length = std::vsnprintf(nullptr, 0, format, measuring);
        va_end(measuring);
        if (length <= 0)
            return;
        const std::size_t before = text.size();
        text.resize(before + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[before], static_cast<std::size_t>(length) + 1, format, arguments);
        text.resize(before + static_cast<std::size_t>(length));
    } catch (...) {
        sink.lost = true;
    }
}

void onText(void* sink, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    keepText(*static_cast<CapturingScope::Sink*>(sink), format, arguments);
    va_end(arguments);
}
// NOLINTEND(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay)

// What libxml2's default handlers write for `error`, to the thread's generic
// channel, which is onText's.
void writeText(const xmlError& error, [[maybe_unused]] const CapturingScope::Sink& sink) noexcept
{
#if LIBXML_VERSION < 21300
    report(error, nullptr, nullptr);
#else
    // xmlRaiseMemoryError gives no message: a parser context's channel,
    // xmlParserError, is given one.
    if (error.code == XML_ERR_NO_MEMORY && error.message == nullptr) {
        if (sink.context != nullptr)
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-const-cast)
            xmlParserError(const_cast<xmlParserCtxt*>(sink.context), "libxml2: out of memory\n");
        return;
    }
    xmlFormatError(&error, *__xmlGenericError(), *__xmlGenericErrorContext());
#endif
}

// libxml2 2.12 makes the handler's error const.
template <typename Error> void onError(void* data, Error* error)
{
    auto& sink = *static_cast<CapturingScope::Sink*>(data);
    sink.strayOpen = false;
    if (error == nullptr || sink.lost)
        return;
    try {
        sink.kept->push_back({.level = error->level == XML_ERR_ERROR || error->level == XML_ERR_FATAL
                                           ? Diagnostic::Level::error
                                           : Diagnostic::Level::warning,
                              .line = error->line,
                              .column = error->int2,
                              .text = {}});
    } catch (...) {
        sink.lost = true;
        return;
    }
    sink.inReport = true;
    writeText(*error, sink);
    sink.inReport = false;
}

} // namespace

#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

CapturingScope::CapturingScope() noexcept
{
    DiagnosticsCapture* const capture = CaptureAccess::innermost();
    if (capture == nullptr || activeSink != nullptr)
        return;
    sink.kept = &CaptureAccess::kept(*capture);
    programStructured = *__xmlStructuredError();
    programStructuredData = *__xmlStructuredErrorContext();
    programGeneric = *__xmlGenericError();
    programGenericData = *__xmlGenericErrorContext();
    xmlSetStructuredErrorFunc(&sink, onError);
    xmlSetGenericErrorFunc(&sink, onText);
    activeSink = &sink;
}

CapturingScope::~CapturingScope()
{
    if (activeSink != &sink)
        return;
    xmlSetStructuredErrorFunc(programStructuredData, programStructured);
    xmlSetGenericErrorFunc(programGenericData, programGeneric);
    activeSink = nullptr;
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

void CapturingScope::lend(const xmlParserCtxt& context) noexcept
{
    if (activeSink == &sink)
        sink.context = &context;
}

void CapturingScope::throwIfIncomplete()
{
    if (activeSink != nullptr && activeSink->lost)
        throw std::bad_alloc();
}

void refuseDocument(std::string_view reason)
{
    initialiseLibxml2();
    const CapturingScope capturing;
    // No parser context: the refusal is of the document as a whole, and one
    // line says it.
    raiseRefusal(reason);
    CapturingScope::throwIfIncomplete();
    throw Exception(parsingFailed);
}

} // namespace XML