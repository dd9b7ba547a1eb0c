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

} // namespace XML
