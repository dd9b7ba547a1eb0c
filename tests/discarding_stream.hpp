// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_DISCARDING_STREAM_HPP
#define XMLDOC_TESTS_DISCARDING_STREAM_HPP

#include <ostream>
#include <streambuf>

namespace test {

namespace detail {

class DiscardingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Holds the buffer in a base that is built before the stream that uses it.
struct DiscardingBufferHolder {
    DiscardingBuffer buffer;
};

} // namespace detail

// A stream that accepts everything and keeps nothing.
class DiscardingStream : private detail::DiscardingBufferHolder, public std::ostream {
public:
    DiscardingStream() : std::ostream(&buffer) {}
};

} // namespace test

#endif
