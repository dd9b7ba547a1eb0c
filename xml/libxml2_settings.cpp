// SPDX-License-Identifier: MIT
#include "xml/libxml2_settings.hpp"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <mutex>
#include <utility>

namespace XML {

namespace {

#if LIBXML_VERSION < 21300 // a constant from libxml2 2.13 on
// libxml2 2.9's limit on nesting, xmlParserMaxDepth, is one for the whole
// process, not the thread's. While any document loads it is held at
// libxml2's default; the program's value is put back once the last load at
// the time ends, unless the program has set another meanwhile. A program
// that leaves it alone sees no write.
struct HeldDepthLimit {
    static constexpr unsigned int libxml2Default = 256;
    std::mutex mutex;
    unsigned long loads = 0;
    bool replaced = false;
    unsigned int programs = libxml2Default;
};

HeldDepthLimit& heldDepthLimit() noexcept
{
    static HeldDepthLimit held;
    return held;
}

void holdDefaultDepthLimit()
{
    HeldDepthLimit& held = heldDepthLimit();
    const std::lock_guard<std::mutex> lock(held.mutex);
    if (xmlParserMaxDepth != HeldDepthLimit::libxml2Default) {
        held.programs = xmlParserMaxDepth;
        held.replaced = true;
        xmlParserMaxDepth = HeldDepthLimit::libxml2Default;
    }
    ++held.loads;
}

void releaseDefaultDepthLimit()
{
    HeldDepthLimit& held = heldDepthLimit();
    const std::lock_guard<std::mutex> lock(held.mutex);
    if (--held.loads == 0 && held.replaced) {
        if (xmlParserMaxDepth == HeldDepthLimit::libxml2Default)
            xmlParserMaxDepth = held.programs;
        held.replaced = false;
    }
}
#else
void holdDefaultDepthLimit() noexcept {}
void releaseDefaultDepthLimit() noexcept {}
#endif

} // namespace

// A function-local static is initialised exactly once even when the first
// calls race, and the others wait until xmlInitParser has returned.
void initialiseLibxml2()
{
    static const bool initialised = (xmlInitParser(), true);
    static_cast<void>(initialised);
}

#if LIBXML_VERSION < 21400

// libxml2 2.12 deprecates the thread's settings, which its contexts still
// take before 2.14.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

DefaultSettings::DefaultSettings()
    : substituteEntities(xmlSubstituteEntitiesDefault(0)), pedantic(xmlPedanticParserDefault(0)),
      loadExternalDtd(std::exchange(xmlLoadExtDtdDefaultValue, 0)),
      validate(std::exchange(xmlDoValidityCheckingDefaultValue, 0))
{
    holdDefaultDepthLimit();
}

DefaultSettings::~DefaultSettings()
{
    xmlSubstituteEntitiesDefault(substituteEntities);
    xmlPedanticParserDefault(pedantic);
    xmlLoadExtDtdDefaultValue = loadExternalDtd;
    xmlDoValidityCheckingDefaultValue = validate;
    releaseDefaultDepthLimit();
}

#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

void DefaultSettings::applyTo(xmlParserCtxt& /*context*/) noexcept {}

#else

DefaultSettings::DefaultSettings() { holdDefaultDepthLimit(); }

DefaultSettings::~DefaultSettings() { releaseDefaultDepthLimit(); }

// The options the thread's settings gave the context are dropped; the rest
// (whether warnings are reported, the dictionary) are as xmlParseFile has
// them.
void DefaultSettings::applyTo(xmlParserCtxt& context) noexcept
{
    constexpr int fromThreadSettings = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                                       XML_PARSE_DTDVALID | XML_PARSE_PEDANTIC | XML_PARSE_NOBLANKS;
    xmlCtxtSetOptions(&context, xmlCtxtGetOptions(&context) & ~fromThreadSettings);
}

#endif

} // namespace XML
