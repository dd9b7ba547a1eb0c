// SPDX-License-Identifier: MIT
// The listing: what each line says, and the walk that puts them in order.
#include "xml/line_writer.hpp"
#include "xml/xml.hpp"

#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XML {

namespace {

using namespace std::string_view_literals;

// "--" per level, none for 0 or less. Levels are long long: dump(INT_MAX)
// must not overflow one level deeper.
LineWriter::Repeat indentation(long long level)
{
    return {"--"sv, level > 0 ? static_cast<unsigned long long>(level) : 0};
}

void writeFile(LineWriter& lines, const std::string& name) { lines.write("File: "sv, name, "\n"sv); }

void writeElement(LineWriter& lines, long long level, const Element& element)
{
    lines.write(indentation(level), "Element "sv, element.getName(), " pcdata:"sv, element.getPcdata(),
                "\n"sv);
}

void writeAttribute(LineWriter& lines, long long level, const Attribute& attribute)
{
    lines.write(indentation(level), "Attribute "sv, attribute.getName(), " value:"sv, attribute.getValue(),
                "\n"sv);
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
        writeElement(lines, level, *current);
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
    LineWriter lines(out);
    writeFile(lines, name);
    root->dump(out, 0);
}

} // namespace XML
