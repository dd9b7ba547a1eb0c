// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LOAD_OUTCOME_HPP
#define XMLDOC_XML_LOAD_OUTCOME_HPP

#include "xml/node_arena.hpp"
#include "xml/xml.hpp"

#include <exception>

namespace XML {

// What happened during one load, as the parts that saw it report it.
struct LoadFacts {
    // libxml2's allocator refused a request, from the making of the context on.
    bool allocationRefused = false;
    // No parser context could be made, and whether its maker ran out of memory.
    bool noContext = false;
    bool contextOutOfMemory = false;
    // The exception a parse callback failed with.
    std::exception_ptr failure;
    // A text node grew past libxml2's bound, or the parse stopped at its bound
    // on looking ahead: libxml2 reports either as running out of memory.
    bool stoppedAtALimit = false;
    // libxml2 reported running out of memory.
    bool libxml2OutOfMemory = false;
    bool wellFormed = false;
};

// The one place that decides a load: `root`, or the failure that the facts
// rank first.
ArenaNode<Element> loadOutcome(const LoadFacts& facts, ArenaNode<Element> root);

} // namespace XML

#endif
