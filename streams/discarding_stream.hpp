// SPDX-License-Identifier: MIT
#ifndef XMLDOC_STREAMS_DISCARDING_STREAM_HPP
#define XMLDOC_STREAMS_DISCARDING_STREAM_HPP

#include <ostream>
#include <streambuf>

class DiscardingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A stream that accepts everything and keeps nothing.
class DiscardingStream : public std::ostream {
public:
    // The buffer is a member, made after the base: it is handed over once made.
    DiscardingStream() : std::ostream(nullptr) { rdbuf(&buffer); }

private:
    DiscardingBuffer buffer;
};

#endif
