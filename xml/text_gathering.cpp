// SPDX-License-Identifier: MIT
#include "xml/text_gathering.hpp"

#include "xml/node_builder.hpp"

#include <algorithm>
#include <utility>

namespace XML {

void TextGathering::add(Element& element, std::size_t& gatheredFrom, std::size_t depth,
                        std::string_view piece)
{
    if (gatheredFrom == notGathered) {
        const std::string& pcdata = element.getPcdata();
        if (pcdata.empty()) {
            NodeBuilder::pcdata(element) = std::string(piece);
            return;
        }
        gatheredFrom = gathered.size();
        gather(pcdata, depth);
    }
    gather(piece, depth);
}

// Grown in place, the text would have up to twice the room it needs, and a
// buffer that large comes from mmap, faulted in afresh for every document a
// program loads.
void TextGathering::close(Element& element, std::size_t gatheredFrom, std::size_t depth)
{
    while (!outgrown.empty() && outgrown.back().depth == depth)
        outgrown.pop_back();
    if (gatheredFrom == notGathered)
        return;
    NodeBuilder::pcdata(element) =
        std::string(gathered.data() + gatheredFrom, gathered.size() - gatheredFrom);
    gathered.resize(gatheredFrom);
}

void TextGathering::gather(std::string_view piece, std::size_t depth)
{
    if (gathered.size() + piece.size() > gathered.capacity() && gathered.capacity() >= largeText)
        growKeepingOutgrown(piece.size(), depth);
    gathered.append(piece);
}

// Freed at once, a large outgrown buffer would have glibc give a previous
// document's freed chunks back (see xml/node_arena.cpp): it is kept until
// its element ends, when the new tree has taken them.
void TextGathering::growKeepingOutgrown(std::size_t more, std::size_t depth)
{
    std::string grown;
    grown.reserve(std::max(2 * gathered.capacity(), gathered.size() + more));
    grown = gathered;
    outgrown.push_back({depth, std::move(gathered)});
    gathered = std::move(grown);
}

} // namespace XML
