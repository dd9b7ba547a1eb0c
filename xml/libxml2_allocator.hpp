// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_ALLOCATOR_HPP
#define XMLDOC_XML_LIBXML2_ALLOCATOR_HPP

#include <libxml/xmlversion.h>

namespace XML {

// libxml2 before 2.13 reports many of its failed allocations only to a
// parser context or as the thread's last error, where a later error often
// replaces the report before anything else runs, and reports some not at
// all. What its allocator refuses tells every one of them. From 2.13 on its
// reports tell them, and this leaves its allocator alone.

// Whether libxml2's allocator has refused a request on this thread since the
// object was made. Before 2.13, while any such object lives, counting
// functions stand in front of the allocator libxml2 had when the first of
// them was made (its own, or the one a program gave it through xmlMemSetup):
// each request still goes to that allocator once, and each block back to
// its free. When the last one goes, libxml2 has that allocator again, unless
// the program set another meanwhile. Throws std::bad_alloc.
class RefusedLibxml2Allocations {
public:
    RefusedLibxml2Allocations();
    ~RefusedLibxml2Allocations();
    RefusedLibxml2Allocations(const RefusedLibxml2Allocations&) = delete;
    RefusedLibxml2Allocations& operator=(const RefusedLibxml2Allocations&) = delete;
    bool any() const noexcept;

#if LIBXML_VERSION < 21300
private:
    unsigned long long before;
#endif
};

} // namespace XML

#endif
