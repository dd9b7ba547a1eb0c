// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_TEXT_LENGTH_HPP
#define XMLDOC_XML_TEXT_LENGTH_HPP

#include "xml/limits.hpp"

#include <cstddef>

namespace XML {

// A longer length cut down to libxml2's int could leave it a well-formed
// prefix (2^32 + 5 becomes 5), so such text is refused before libxml2 sees
// it.
constexpr bool libxml2CanTakeTextOf(std::size_t length) noexcept { return length <= limits::maxStreamBytes; }

} // namespace XML

#endif
