// SPDX-License-Identifier: MIT
#include "xml/line_writer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <ios>
#include <ostream>
#include <span>
#include <streambuf>
#include <string_view>

namespace XML {

void LineWriter::finish(std::span<const Repeat> pieces, std::string_view gathered)
{
    bool sent = false;
    try {
        sent = send(pieces, gathered);
    } catch (...) {
        // As the stream's own write: the buffer's exception leaves the
        // stream bad and goes on only if exceptions() ask for badbit.
        setBadQuietly();
        if ((out.exceptions() & std::ios::badbit) != 0 || isForeign())
            throw;
        return;
    }
    if (!sent)
        out.setstate(std::ios::badbit);
}

// An indentation is a few bytes a few times over: byte by byte is quicker
// than a copy call each time, and a long one doubles what is there already.
char* LineWriter::repeat(char* end, std::string_view bytes, std::size_t times)
{
    const std::size_t total = bytes.size() * times;
    if (total <= 64) {
        for (std::size_t i = 0; i < times; ++i)
            for (const char byte : bytes)
                *end++ = byte;
        return end;
    }
    end = std::copy(bytes.begin(), bytes.end(), end);
    for (std::size_t done = bytes.size(); done < total;) {
        const std::size_t more = std::min(done, total - done);
        std::memcpy(end, end - done, more);
        end += more;
        done += more;
    }
    return end;
}

// The gathered pieces go between those apart, in their order.
bool LineWriter::send(std::span<const Repeat> pieces, std::string_view gathered)
{
    std::streambuf& buffer = *out.rdbuf();
    std::size_t sentUpTo = 0;
    std::size_t position = 0;
    for (const Repeat& piece : pieces) {
        if (!apart(piece)) {
            position += gatheredSize(piece);
            continue;
        }
        if (!put(buffer, gathered.substr(sentUpTo, position - sentUpTo)) || !putApart(buffer, piece))
            return false;
        sentUpTo = position;
    }
    return put(buffer, gathered.substr(sentUpTo)) && buffer.pubsync() != -1;
}

// In blocks of whole repetitions, made on the stack: nothing is allocated
// once the line has started to go out.
bool LineWriter::putApart(std::streambuf& buffer, const Repeat& piece)
{
    const std::size_t size = piece.bytes.size();
    constexpr std::size_t blockSize = 8192;
    const std::size_t perBlock = size == 0 ? 0 : blockSize / size;
    if (piece.times == 1 || perBlock < 2) {
        for (unsigned long long i = 0; i < piece.times; ++i)
            if (!put(buffer, piece.bytes))
                return false;
        return true;
    }
    std::array<char, blockSize> block; // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
    char* end = block.data();
    for (std::size_t i = 0; i < perBlock; ++i)
        end = std::copy(piece.bytes.begin(), piece.bytes.end(), end);
    const std::string_view whole(block.data(), perBlock * size);
    for (unsigned long long i = piece.times / perBlock; i > 0; --i)
        if (!put(buffer, whole))
            return false;
    return put(buffer, whole.substr(0, static_cast<std::size_t>(piece.times % perBlock) * size));
}

bool LineWriter::put(std::streambuf& buffer, std::string_view bytes)
{
    if (bytes.empty())
        return true;
    const auto size = static_cast<std::streamsize>(bytes.size());
    return buffer.sputn(bytes.data(), size) == size;
}

// A cancelled thread's unwinding must go on, whatever exceptions() say. It
// is no C++ exception, so no exception_ptr holds it. (Caught as
// abi::__forced_unwind, it binds a reference to no object, which
// UndefinedBehaviorSanitizer reports.)
bool LineWriter::isForeign() noexcept { return std::current_exception() == nullptr; }

void LineWriter::setBadQuietly()
{
    try {
        out.setstate(std::ios::badbit);
    } catch (const std::ios::failure&) {
        // Thrown when exceptions() ask for badbit; the buffer's own
        // exception is the one that goes on.
    }
}

} // namespace XML
