// SPDX-License-Identifier: MIT
#include "xml/load_outcome.hpp"

#include "xml/messages.hpp"

#include <new>
#include <utility>

namespace XML {

// The first of these that holds decides the load:
// 1. libxml2's allocator refused a request: std::bad_alloc, whatever else
//    happened (the failure may have cut or dropped anything, and libxml2's
//    report of it, if any, may have been replaced by a later error);
// 2. no context could be made: std::bad_alloc when its maker ran out of
//    memory, else "Document parsing failed";
// 3. a callback failed: the exception it kept;
// 4. the parse stopped at a limit that libxml2 reports as running out of
//    memory: "Document parsing failed";
// 5. libxml2 reported running out of memory: std::bad_alloc;
// 6. the document is not well-formed: "Document parsing failed";
// 7. it has no root element: "Document doesn't contain mandatory root Element";
// and otherwise the root element.
ArenaNode<Element> loadOutcome(const LoadFacts& facts, ArenaNode<Element> root)
{
    if (facts.allocationRefused)
        throw std::bad_alloc();
    if (facts.noContext) {
        if (facts.contextOutOfMemory)
            throw std::bad_alloc();
        throw Exception(parsingFailed);
    }
    if (facts.failure)
        std::rethrow_exception(facts.failure);
    if (facts.stoppedAtALimit)
        throw Exception(parsingFailed);
    if (facts.libxml2OutOfMemory)
        throw std::bad_alloc();
    if (!facts.wellFormed)
        throw Exception(parsingFailed);
    if (root == nullptr)
        throw Exception(noRootElement);
    return root;
}

} // namespace XML
