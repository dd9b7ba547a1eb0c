// SPDX-License-Identifier: MIT
#include "xml/xml.hpp"

#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

namespace XML {

namespace {

// Every line is flushed, so each reaches the stream as one write: piecewise
// insertion costs a call into the stream buffer per piece.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out(out) {}

    // Levels are long long: dump(INT_MAX) must not overflow one level deeper.
    void write(long long depth, const char* kind, const std::string& name, const char* field,
               const std::string& text)
    {
        line.clear();
        if (depth > maxBufferedDepth)
            writeHyphens(depth);
        else if (depth > 0)
            line.append(static_cast<std::size_t>(depth) * 2, '-');
        line += kind;
        line += name;
        line += field;
        if (text.size() > maxBufferedText) {
            send(line);
            send(text);
            line.clear();
        } else {
            line += text;
        }
        line += '\n';
        send(line);
        out.flush();
    }

    void write(long long depth, const Attribute& attribute)
    {
        write(depth, "Attribute ", attribute.getName(), " value:", attribute.getValue());
    }

private:
    // Beyond these the line is not gathered, so that a huge text or depth
    // does not need a second copy of itself.
    static constexpr long long maxBufferedDepth = 4096;
    static constexpr std::size_t maxBufferedText = 1 << 16;

    void send(const std::string& piece)
    {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }

    void writeHyphens(long long depth)
    {
        static const std::string block(2 * maxBufferedDepth, '-');
        for (; depth > maxBufferedDepth; depth -= maxBufferedDepth)
            send(block);
        line.append(static_cast<std::size_t>(depth) * 2, '-');
    }

    std::ostream& out;
    std::string line;
};

} // namespace

void Attribute::dump(int depth) const { dump(std::cout, depth); }

void Attribute::dump(std::ostream& out, int depth) const { LineWriter(out).write(depth, *this); }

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
            lines.write(level + 1, *attribute);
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
    LineWriter(out).write(0, "File: ", name, "", std::string());
    root->dump(out, 0);
}

} // namespace XML
