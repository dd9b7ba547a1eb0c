// SPDX-License-Identifier: MIT
// The listing: what each line says, and the walk that puts them in order.
// Another format is another set of lines and another visitor of the walk.
#include "xml/line_writer.hpp"
#include "xml/xml.hpp"

#include <cstddef>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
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

// Pre-order: visitor.enter(element, depth) before the element's children,
// visitor.leave(element, depth) after them, depth 0 for `root`. The explicit
// stack of sibling ranges grows with depth alone, so that walking a deep tree
// does not recurse.
template <class Visitor> void walk(const Element& root, Visitor& visitor)
{
    using Position = Element::Children::const_iterator;
    struct Level {
        const Element* parent = nullptr;
        Position next;
        Position end;
    };
    std::vector<Level> stack;
    const Element* current = &root;
    for (;;) {
        visitor.enter(*current, stack.size());
        const Element::Children& children = current->getChildren();
        if (children.empty())
            visitor.leave(*current, stack.size());
        else
            stack.push_back({current, children.begin(), children.end()});
        while (!stack.empty() && stack.back().next == stack.back().end) {
            const Element& parent = *stack.back().parent;
            stack.pop_back();
            visitor.leave(parent, stack.size());
        }
        if (stack.empty())
            return;
        current = (stack.back().next++)->get();
    }
}

// Each element's line, then its attributes' one level deeper.
class Listing {
public:
    Listing(LineWriter& lines, long long depth) : lines(lines), depth(depth) {}

    void enter(const Element& element, std::size_t below) const
    {
        const long long level = depth + static_cast<long long>(below);
        writeElement(lines, level, element);
        for (const auto& attribute : element.getAttributes())
            writeAttribute(lines, level + 1, *attribute);
    }
    void leave(const Element& /*element*/, std::size_t /*below*/) const {}

private:
    LineWriter& lines;
    long long depth;
};

void list(LineWriter& lines, const Element& root, long long depth)
{
    Listing listing{lines, depth};
    walk(root, listing);
}

} // namespace

void Attribute::dump(int depth) const { dump(std::cout, depth); }

void Attribute::dump(std::ostream& out, int depth) const
{
    LineWriter lines(out);
    writeAttribute(lines, depth, *this);
}

void Element::dump(int depth) const { dump(std::cout, depth); }

void Element::dump(std::ostream& out, int depth) const
{
    LineWriter lines(out);
    list(lines, *this, depth);
}

void Document::dump() const { dump(std::cout); }

void Document::dump(std::ostream& out) const
{
    LineWriter lines(out);
    writeFile(lines, name);
    list(lines, *root, 0);
}

} // namespace XML
