// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_ALLOCATOR_HPP
#define XMLDOC_XML_LIBXML2_ALLOCATOR_HPP

namespace XML {

// libxml2 before 2.13 reports many of its failed allocations only to a
// parser context or as the thread's last error, where a later error often
// replaces the report before anything else runs, and reports some not at
// all. What its allocator refuses tells every one of them. From 2.13 on its
// reports tell them, and neither of these touches its allocator.

// Puts counting functions in front of the allocator libxml2 has (its own, or
// the one a program gave it through xmlMemSetup), unless they are there:
// each request still goes to that allocator, and each block back to it. A
// program that gives libxml2 another allocator takes the counting away, and
// this puts it back in front of the program's. Throws std::bad_alloc.
void countRefusedLibxml2Allocations();

// Whether libxml2's allocator has refused a request on this thread since the
// object was made; making it puts the counting back if it had been taken away.
class RefusedLibxml2Allocations {
public:
    RefusedLibxml2Allocations();
    bool any() const noexcept;

private:
    unsigned long long before;
};

} // namespace XML

#endif
