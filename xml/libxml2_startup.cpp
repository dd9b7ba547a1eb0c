// SPDX-License-Identifier: MIT
#include "xml/libxml2_startup.hpp"

#include <libxml/parser.h>

namespace XML {

// A function-local static is initialised exactly once even when the first
// calls race, and the others wait until xmlInitParser has returned. It runs
// on the program's allocator: the library's counting stands in front of it
// only while a load runs (see libxml2_allocator.hpp).
void initialiseLibxml2()
{
    static const bool initialised = (xmlInitParser(), true);
    static_cast<void>(initialised);
}

} // namespace XML
