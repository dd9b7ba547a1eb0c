// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIMITS_HPP
#define XMLDOC_XML_LIMITS_HPP

#include <climits>
#include <cstddef>
#include <string>

namespace XML::limits {

// libxml2's default limits, which every load keeps (no load asks for
// XML_PARSE_HUGE), and the library's own budget for what entity references
// add to attribute values. The refusals that name a limit are worded from
// these.

// The most elements open at once.
inline constexpr std::size_t maxDepth = 256;

// The most bytes of one text node, and how far libxml2 looks ahead in its
// input (XML_MAX_TEXT_LENGTH and XML_MAX_LOOKUP_LIMIT).
inline constexpr std::size_t maxTextBytes = 10000000;

// The most bytes of one attribute value: libxml2 refuses a longer literal
// one ("AttValue length too long"), and the library one grown from entities.
inline constexpr std::size_t maxValueBytes = maxTextBytes;

// What entity references may add to the attribute values of one document,
// over all of them. libxml2 checks an entity's expansion once, not each
// reference to it, so a few kilobytes referring to one large entity from
// many places would otherwise cost gigabytes; and references to empty
// entities cost time without adding a byte.
inline constexpr std::size_t maxExpandedBytes = 100000000;
inline constexpr std::size_t maxExpandedReferences = 10000000;

// libxml2 takes the length of in-memory text as an int.
inline constexpr std::size_t maxStreamBytes = INT_MAX;

// `n` as the refusals write it: "10,000,000". (Not std::to_string: its
// table of digits would become a symbol the shared library exports.)
inline std::string withThousands(std::size_t n)
{
    std::string written;
    for (int placed = 0; placed == 0 || n != 0; ++placed, n /= 10) {
        if (placed != 0 && placed % 3 == 0)
            written.insert(written.begin(), ',');
        written.insert(written.begin(), static_cast<char>('0' + n % 10));
    }
    return written;
}

} // namespace XML::limits

#endif
