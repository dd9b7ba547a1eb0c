// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LINE_WRITER_HPP
#define XMLDOC_XML_LINE_WRITER_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

namespace XML {

// Writes lines straight to the stream's buffer: each line is put together
// once in a buffer of its own, handed over in one sputn and synced, so that a
// line reaches its destination in one write. The stream's state and
// exceptions behave as its own write() and flush() would make them. What a
// line says, its newline included, is the caller's.
class LineWriter {
public:
    // Bytes written `times` over: an indentation of any depth is handed over
    // without being spelt out first.
    struct Repeat {
        std::string_view bytes;
        unsigned long long times;
    };

    explicit LineWriter(std::ostream& out) : out(out) {}

    // One line: the parts (string_views or Repeats) in order, then a flush.
    // Made here, the copies of the callers' literals know their lengths.
    template <class... Parts> void write(const Parts&... parts)
    {
        // As for any unformatted output: a tied stream is flushed first, and
        // a stream that has failed gets nothing more.
        const std::ostream::sentry ready(out);
        if (!ready)
            return;
        // Gathered before anything is handed over, so that running out of
        // memory is the caller's bad_alloc and leaves the stream as it was.
        const std::size_t length = (gatheredSize(piece(parts)) + ...);
        if (line.size() < length)
            line.resize(length);
        char* end = line.data();
        ((end = gather(end, piece(parts))), ...);
        const std::string_view gathered(line.data(), length);
        if ((apart(piece(parts)) || ...)) {
            const std::array<Repeat, sizeof...(Parts)> pieces{piece(parts)...};
            finish(pieces, gathered);
        } else {
            finish({}, gathered);
        }
    }

private:
    // A piece longer than this is not gathered, so that a huge text or
    // indentation does not need a second copy of itself: it goes to the
    // buffer on its own, in the same line's flush.
    static constexpr std::size_t maxGathered = 1 << 16;

    static Repeat piece(std::string_view bytes) { return {bytes, 1}; }
    static Repeat piece(const Repeat& repeat) { return repeat; }
    // Whether bytes.size() * times exceeds maxGathered; the product cannot
    // overflow once both factors are within it.
    static bool apart(const Repeat& piece)
    {
        return piece.bytes.size() > maxGathered || piece.times > maxGathered ||
               piece.bytes.size() * piece.times > maxGathered;
    }
    static std::size_t gatheredSize(const Repeat& piece)
    {
        return apart(piece) ? 0 : piece.bytes.size() * static_cast<std::size_t>(piece.times);
    }
    static char* gather(char* end, const Repeat& piece)
    {
        if (apart(piece))
            return end;
        if (piece.times == 1)
            return std::copy(piece.bytes.begin(), piece.bytes.end(), end);
        return repeat(end, piece.bytes, static_cast<std::size_t>(piece.times));
    }
    static char* repeat(char* end, std::string_view bytes, std::size_t times);

    // `pieces` is empty when none of them is apart.
    void finish(std::span<const Repeat> pieces, std::string_view gathered);
    bool send(std::span<const Repeat> pieces, std::string_view gathered);
    static bool putApart(std::streambuf& buffer, const Repeat& piece);
    static bool put(std::streambuf& buffer, std::string_view bytes);
    static bool isForeign() noexcept;
    void setBadQuietly();

    std::ostream& out;
    std::string line; // grows to the longest gathered line and is reused
};

} // namespace XML

#endif
