// SPDX-License-Identifier: MIT
#include "xml/libxml2_startup.hpp"

#include "xml/libxml2_allocator.hpp"

#include <libxml/parser.h>

namespace XML {

// A function-local static is initialised exactly once even when the first
// calls race, and the others wait until xmlInitParser has returned.
void initialiseLibxml2()
{
    static const bool initialised = (countRefusedLibxml2Allocations(), xmlInitParser(), true);
    static_cast<void>(initialised);
}

} // namespace XML
