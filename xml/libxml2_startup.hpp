// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_STARTUP_HPP
#define XMLDOC_XML_LIBXML2_STARTUP_HPP

namespace XML {

// libxml2 must be initialised once before it is used on several threads at
// once (its global mutexes and per-thread state are created then). Every entry
// into libxml2 calls this first; only the first call does anything.
void initialiseLibxml2();

} // namespace XML

#endif
