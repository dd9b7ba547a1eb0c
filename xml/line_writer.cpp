// SPDX-License-Identifier: MIT
#include "xml/line_writer.hpp"

#include <algorithm>
#include <exception>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace XML {

void LineWriter::write(long long depth, std::string_view kind, std::string_view name, std::string_view field,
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

std::string_view LineWriter::gather(long long depth, std::string_view kind, std::string_view name,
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

bool LineWriter::send(long long blocks, std::string_view block, std::string_view gathered,
                      std::string_view apart)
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

bool LineWriter::put(std::streambuf& buffer, std::string_view bytes)
{
    const auto size = static_cast<std::streamsize>(bytes.size());
    return buffer.sputn(bytes.data(), size) == size;
}

std::string_view LineWriter::hyphenBlock()
{
    static const std::string block(2 * maxBufferedDepth, '-');
    return block;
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
