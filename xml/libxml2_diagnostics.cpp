// SPDX-License-Identifier: MIT
// libxml2 2.9 declares its error-raising entry point only for its own
// sources, behind IN_LIBXML; the library exports it. It is the one way to
// raise a diagnostic that is exactly one of libxml2's, so this file alone
// asks for the declaration.
#define IN_LIBXML
#include <libxml/xmlerror.h>
#undef IN_LIBXML

#include "xml/libxml2_diagnostics.hpp"

#include "xml/libxml2_settings.hpp"
#include "xml/messages.hpp"
#include "xml/xml.hpp"

#include <libxml/parserInternals.h>

namespace XML {

namespace {

xmlStructuredErrorFunc structuredHandlerOf(const xmlParserCtxt& context) noexcept
{
    return context.sax != nullptr && context.sax->initialized == XML_SAX2_MAGIC ? context.sax->serror
                                                                                : nullptr;
}

} // namespace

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

void refuseDocument(const char* reason)
{
    initialiseLibxml2();
    // No parser context: the refusal is of the document as a whole, and one
    // line says it.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): libxml2's reporting is variadic.
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_NONE, XML_ERR_INTERNAL_ERROR,
                    XML_ERR_ERROR, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "xmldoc: %s\n", reason);
    throw Exception(parsingFailed);
}

} // namespace XML
