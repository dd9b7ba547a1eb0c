// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_INDENTATION_STREAM_HPP
#define XMLDOC_TESTS_INDENTATION_STREAM_HPP

#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace test {

// A line written to an IndentationStream: its leading hyphens counted, the
// rest kept without the newline.
struct IndentedLine {
    unsigned long long hyphens = 0;
    std::string text;
};

class IndentationBuffer : public std::streambuf {
public:
    std::vector<IndentedLine> lines;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const char* const end = s + n;
        while (s < end) {
            if (inIndentation) {
                const char* const text = skipHyphens(s, end);
                current.hyphens += static_cast<unsigned long long>(text - s);
                inIndentation = text == end;
                s = text;
                continue;
            }
            const auto* const newline = static_cast<const char*>(std::memchr(s, '\n', end - s));
            current.text.append(s, newline != nullptr ? newline : end);
            if (newline == nullptr)
                break;
            lines.push_back(std::move(current));
            current = IndentedLine();
            inIndentation = true;
            s = newline + 1;
        }
        return n;
    }

private:
    // A block at a time through memcmp, which stays fast under the
    // sanitizers, so that gigabytes of hyphens take seconds.
    static const char* skipHyphens(const char* s, const char* end)
    {
        static const std::string block(4096, '-');
        while (static_cast<std::size_t>(end - s) >= block.size() &&
               std::memcmp(s, block.data(), block.size()) == 0)
            s += block.size();
        while (s < end && *s == '-')
            ++s;
        return s;
    }

    IndentedLine current;
    bool inIndentation = true;
};

// A stream that keeps the shape of each line, not its hyphens: listings
// indented by gigabytes cost no memory.
class IndentationStream : public std::ostream {
public:
    // The buffer is a member, made after the base: it is handed over once made.
    IndentationStream() : std::ostream(nullptr) { rdbuf(&buffer); }
    const std::vector<IndentedLine>& lines() const { return buffer.lines; }

private:
    IndentationBuffer buffer;
};

} // namespace test

#endif
