// SPDX-License-Identifier: MIT
// The listing: what each line says, and the walk that puts them in order.
#include "xml/line_writer.hpp"
#include "xml/xml.hpp"

#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

namespace XML {

namespace {

void writeAttribute(LineWriter& lines, long long depth, const Attribute& attribute)
{
    lines.write(depth, "Attribute ", attribute.getName(), " value:", attribute.getValue());
}

} // namespace

void Attribute::dump(int depth) const { dump(std::cout, depth); }

void Attribute::dump(std::ostream& out, int depth) const
{
    LineWriter lines(out);
    writeAttribute(lines, depth, *this);
}

void Element::dump(int depth) const { dump(std::cout, depth); }

// Depth-first with an explicit stack of sibling ranges, so that listing a
// deep tree does not recurse.
void Element::dump(std::ostream& out, int depth) const
{
    using Position = Children::const_iterator;
    std::vector<std::pair<Position, Position>> stack;
    LineWriter lines(out);
    const Element* current = this;
    for (;;) {
        const long long level = depth + static_cast<long long>(stack.size());
        lines.write(level, "Element ", current->name, " pcdata:", current->pcdata);
        for (const auto& attribute : current->attributes)
            writeAttribute(lines, level + 1, *attribute);
        if (!current->children.empty())
            stack.emplace_back(current->children.begin(), current->children.end());
        while (!stack.empty() && stack.back().first == stack.back().second)
            stack.pop_back();
        if (stack.empty())
            return;
        current = (stack.back().first++)->get();
    }
}

void Document::dump() const { dump(std::cout); }

void Document::dump(std::ostream& out) const
{
    LineWriter(out).write(0, "File: ", name, "", "");
    root->dump(out, 0);
}

} // namespace XML
