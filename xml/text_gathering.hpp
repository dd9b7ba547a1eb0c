// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_TEXT_GATHERING_HPP
#define XMLDOC_XML_TEXT_GATHERING_HPP

#include "xml/xml.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace XML {

// The text of the elements being built. Most elements have one piece of
// text, made at its exact size in the element. The pieces of one that has
// more wait in one buffer shared by every open element, innermost last,
// from the moment it has two pieces until it ends: the elements inside it
// have ended by its next piece.
class TextGathering {
public:
    // Where an element's text starts in the buffer, once it has two pieces.
    static constexpr std::size_t notGathered = static_cast<std::size_t>(-1);

    // A piece of the text of `element`, the innermost of `depth` open ones.
    void add(Element& element, std::size_t& gatheredFrom, std::size_t depth, std::string_view piece);
    // `element`, at `depth`, ends: a text that came in pieces is copied once,
    // at its exact size.
    void close(Element& element, std::size_t gatheredFrom, std::size_t depth);

private:
    void gather(std::string_view piece, std::size_t depth);
    void growKeepingOutgrown(std::size_t more, std::size_t depth);

    std::string gathered;
    // Buffers too large to free while the tree is built, with the depth of
    // the element whose text outgrew them.
    struct Outgrown {
        std::size_t depth;
        std::string buffer;
    };
    static constexpr std::size_t largeText = 16384;
    std::vector<Outgrown> outgrown;
};

} // namespace XML

#endif
