#include "xml/xml.hpp"

#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

namespace XML {

namespace {

// Levels are long long: dump(INT_MAX) must not overflow one level deeper.
void writeLine(std::ostream& out, long long depth, const char* kind, const std::string& name,
               const char* field, const std::string& text)
{
    for (long long i = 0; i < depth; ++i)
        out << "--";
    out << kind << name << field << text << '\n' << std::flush;
}

void writeAttribute(std::ostream& out, long long depth, const Attribute& attribute)
{
    writeLine(out, depth, "Attribute ", attribute.getName(), " value:", attribute.getValue());
}

} // namespace

void Attribute::dump(int depth) const { dump(std::cout, depth); }

void Attribute::dump(std::ostream& out, int depth) const { writeAttribute(out, depth, *this); }

void Element::dump(int depth) const { dump(std::cout, depth); }

// Depth-first with an explicit stack of sibling ranges, so that listing a
// deep tree does not recurse.
void Element::dump(std::ostream& out, int depth) const
{
    using Position = Children::const_iterator;
    std::vector<std::pair<Position, Position>> stack;
    const Element* current = this;
    for (;;) {
        const long long level = depth + static_cast<long long>(stack.size());
        writeLine(out, level, "Element ", current->name, " pcdata:", current->pcdata);
        for (const auto& attribute : current->attributes)
            writeAttribute(out, level + 1, *attribute);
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
    out << "File: " << name << '\n' << std::flush;
    root->dump(out, 0);
}

} // namespace XML
