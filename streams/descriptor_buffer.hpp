// SPDX-License-Identifier: MIT
#ifndef XMLDOC_STREAMS_DESCRIPTOR_BUFFER_HPP
#define XMLDOC_STREAMS_DESCRIPTOR_BUFFER_HPP

#include <unistd.h>

#include <cerrno>
#include <streambuf>

// An unbuffered stream buffer on a file descriptor: what is put reaches the
// descriptor in one write(2) (more only when the system takes part of it),
// with no copy of its own. The listing puts each line together and hands it
// over whole, so a buffer here would only copy every line once more before
// the flush that follows it. A failed write leaves errno as write(2) set it.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor) : descriptor(descriptor) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        std::streamsize written = 0;
        while (written < count) {
            const ssize_t result = ::write(descriptor, bytes + written, static_cast<size_t>(count - written));
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                break;
            written += result;
        }
        return written;
    }

    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    int descriptor;
};

#endif
