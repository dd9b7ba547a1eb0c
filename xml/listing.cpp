// SPDX-License-Identifier: MIT
#include "xml/xml.hpp"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <algorithm>
#include <ios>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XML {

namespace {

// Writes listing lines straight to the stream's buffer: each line is put
// together once in a buffer of its own, handed over in one sputn and synced,
// so that a line reaches its destination in one write. The stream's state
// and exceptions behave as its own write() and flush() would make them.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out(out) {}

    // Levels are long long: dump(INT_MAX) must not overflow one level deeper.
    void write(long long depth, std::string_view kind, std::string_view name, std::string_view field,
               std::string_view text)
    {
        // As for any unformatted output: a tied stream is flushed first, and
        // a stream that has failed gets nothing more.
        const std::ostream::sentry ready(out);
        if (!ready)
            return;
        // Gathered before anything is handed over, so that running out of
        // memory is the caller's bad_alloc and leaves the stream as it was.
        const long long blocks = depth > maxBufferedDepth ? (depth - 1) / maxBufferedDepth : 0;
        const std::string_view block = blocks > 0 ? hyphenBlock() : std::string_view();
        const std::string_view apart = text.size() > maxBufferedText ? text : std::string_view();
        const std::string_view gathered = gather(depth - blocks * maxBufferedDepth, kind, name, field,
                                                 apart.empty() ? text : std::string_view(), apart.empty());
        bool sent = false;
        try {
            sent = send(blocks, block, gathered, apart);
#if defined(__GLIBCXX__)
        } catch (const abi::__forced_unwind&) {
            // A cancelled thread must go on unwinding, whatever exceptions() say.
            setBadQuietly();
            throw;
#endif
        } catch (...) {
            // As the stream's own write: the buffer's exception leaves the
            // stream bad and goes on only if exceptions() ask for badbit.
            setBadQuietly();
            if ((out.exceptions() & std::ios::badbit) != 0)
                throw;
            return;
        }
        if (!sent)
            out.setstate(std::ios::badbit);
    }

    void write(long long depth, const Attribute& attribute)
    {
        write(depth, "Attribute ", attribute.getName(), " value:", attribute.getValue());
    }

private:
    // Beyond these the line is not gathered, so that a huge text or depth
    // does not need a second copy of itself: whole blocks of hyphens and the
    // text go to the buffer on their own, in the same line's flush.
    static constexpr long long maxBufferedDepth = 4096;
    static constexpr std::size_t maxBufferedText = 1 << 16;

    std::string_view gather(long long depth, std::string_view kind, std::string_view name,
                            std::string_view field, std::string_view text, bool newline)
    {
        const std::size_t hyphens = depth > 0 ? static_cast<std::size_t>(depth) * 2 : 0;
        const std::size_t length =
            hyphens + kind.size() + name.size() + field.size() + text.size() + (newline ? 1 : 0);
        if (line.size() < length)
            line.resize(length);
        char* end = std::fill_n(line.data(), hyphens, '-');
        for (const std::string_view piece : {kind, name, field, text})
            end = std::copy(piece.begin(), piece.end(), end);
        if (newline)
            *end = '\n';
        return {line.data(), length};
    }

    bool send(long long blocks, std::string_view block, std::string_view gathered, std::string_view apart)
    {
        std::streambuf& buffer = *out.rdbuf();
        for (long long i = 0; i < blocks; ++i)
            if (!put(buffer, block))
                return false;
        if (!put(buffer, gathered))
            return false;
        if (!apart.empty() && (!put(buffer, apart) || !put(buffer, "\n")))
            return false;
        return buffer.pubsync() != -1;
    }

    static bool put(std::streambuf& buffer, std::string_view bytes)
    {
        const auto size = static_cast<std::streamsize>(bytes.size());
        return buffer.sputn(bytes.data(), size) == size;
    }

    static std::string_view hyphenBlock()
    {
        static const std::string block(2 * maxBufferedDepth, '-');
        return block;
    }

    void setBadQuietly()
    {
        try {
            out.setstate(std::ios::badbit);
        } catch (const std::ios::failure&) {
            // Thrown when exceptions() ask for badbit; the buffer's own
            // exception is the one that goes on.
        }
    }

    std::ostream& out;
    std::string line; // grows to the longest gathered line and is reused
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
    LineWriter(out).write(0, "File: ", name, "", "");
    root->dump(out, 0);
}

} // namespace XML
