// SPDX-License-Identifier: MIT
#include "xml/libxml2_settings.hpp"

#include "xml/libxml2_allocator.hpp"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <utility>

namespace XML {

// A function-local static is initialised exactly once even when the first
// calls race, and the others wait until xmlInitParser has returned.
void initialiseLibxml2()
{
    static const bool initialised = (countRefusedLibxml2Allocations(), xmlInitParser(), true);
    static_cast<void>(initialised);
}

#if LIBXML_VERSION < 21400

DefaultSettings::DefaultSettings() noexcept
    : substituteEntities(xmlSubstituteEntitiesDefault(0)), pedantic(xmlPedanticParserDefault(0)),
      loadExternalDtd(std::exchange(xmlLoadExtDtdDefaultValue, 0)),
      validate(std::exchange(xmlDoValidityCheckingDefaultValue, 0))
{
}

DefaultSettings::~DefaultSettings()
{
    xmlSubstituteEntitiesDefault(substituteEntities);
    xmlPedanticParserDefault(pedantic);
    xmlLoadExtDtdDefaultValue = loadExternalDtd;
    xmlDoValidityCheckingDefaultValue = validate;
}

void DefaultSettings::applyTo(xmlParserCtxt& /*context*/) const noexcept {}

#else

DefaultSettings::DefaultSettings() noexcept = default;
DefaultSettings::~DefaultSettings() = default;

// The options the thread's settings gave the context are dropped; the rest
// (whether warnings are reported, the dictionary) are as xmlParseFile has
// them.
void DefaultSettings::applyTo(xmlParserCtxt& context) const noexcept
{
    constexpr int fromThreadSettings = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                                       XML_PARSE_DTDVALID | XML_PARSE_PEDANTIC | XML_PARSE_NOBLANKS;
    xmlCtxtSetOptions(&context, xmlCtxtGetOptions(&context) & ~fromThreadSettings);
}

#endif

} // namespace XML
