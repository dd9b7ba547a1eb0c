// SPDX-License-Identifier: MIT
// The listing hands each line to the stream's buffer itself; the stream must
// still see what its own write() and flush() would give it: a failure left in
// its state, thrown only as its exceptions() ask, no line after a failure,
// and a tied stream flushed before each line.
#include "support.hpp"

#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class Failure { shortWrite, failedSync, throwingWrite, throwingSync };

// Takes the first line, then fails the way it is told on the second.
class FailingBuffer : public std::stringbuf {
public:
    explicit FailingBuffer(Failure failure) : failure(failure) {}
    int writes = 0;

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        if (++writes == 1 || failure == Failure::failedSync || failure == Failure::throwingSync)
            return std::stringbuf::xsputn(bytes, count);
        if (failure == Failure::throwingWrite)
            throw std::runtime_error("buffer");
        return std::stringbuf::xsputn(bytes, count > 1 ? count - 1 : 0);
    }
    int sync() override
    {
        if (writes < 2)
            return 0;
        if (failure == Failure::throwingSync)
            throw std::runtime_error("buffer");
        return failure == Failure::failedSync ? -1 : 0;
    }

private:
    Failure failure;
};

enum class Thrown { nothing, streamFailure, buffersOwn };

struct FailureCase {
    const char* what;
    Failure failure;
    std::ios::iostate exceptions;
    Thrown thrown;
};

const FailureCase failureCases[] = {
    {"a short write", Failure::shortWrite, std::ios::goodbit, Thrown::nothing},
    {"a failed sync", Failure::failedSync, std::ios::goodbit, Thrown::nothing},
    {"a write that throws", Failure::throwingWrite, std::ios::goodbit, Thrown::nothing},
    {"a sync that throws", Failure::throwingSync, std::ios::goodbit, Thrown::nothing},
    {"a short write, exceptions on badbit", Failure::shortWrite, std::ios::badbit, Thrown::streamFailure},
    {"a failed sync, exceptions on badbit", Failure::failedSync, std::ios::badbit, Thrown::streamFailure},
    {"a write that throws, exceptions on badbit", Failure::throwingWrite, std::ios::badbit,
     Thrown::buffersOwn},
    {"a sync that throws, exceptions on badbit", Failure::throwingSync, std::ios::badbit, Thrown::buffersOwn},
};

Thrown dumpCatching(const XML::Document& document, std::ostream& out)
{
    try {
        document.dump(out);
    } catch (const std::ios::failure&) {
        return Thrown::streamFailure;
    } catch (const std::runtime_error&) {
        return Thrown::buffersOwn;
    }
    return Thrown::nothing;
}

TEST(ListingStream, AFailureIsLeftInTheStateAndThrownOnlyAsExceptionsAsk)
{
    const XML::Document document(test::streamOf("<a x='1'><b/></a>"));
    for (const auto& c : failureCases) {
        SCOPED_TRACE(c.what);
        FailingBuffer buffer(c.failure);
        std::ostream out(&buffer);
        out.exceptions(c.exceptions);
        EXPECT_EQ(dumpCatching(document, out), c.thrown);
        EXPECT_TRUE(out.bad());
        // Nothing is handed over after the failing line.
        EXPECT_EQ(buffer.writes, 2);
    }
}

// Records, in one log, each line the listing writes and each flush of the
// stream tied to the listing's.
class LoggingBuffer : public std::stringbuf {
public:
    LoggingBuffer(std::vector<std::string>& log, bool tied) : log(log), tied(tied) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        log.emplace_back(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override
    {
        if (tied)
            log.emplace_back("(tied stream flushed)");
        return 0;
    }

private:
    std::vector<std::string>& log;
    bool tied;
};

TEST(ListingStream, ATiedStreamIsFlushedBeforeEachLine)
{
    const XML::Document document(test::streamOf("<a x='1'><b/></a>"));
    std::vector<std::string> log;
    LoggingBuffer tiedBuffer(log, true);
    LoggingBuffer listingBuffer(log, false);
    std::ostream tiedStream(&tiedBuffer);
    std::ostream out(&listingBuffer);
    out.tie(&tiedStream);
    document.dump(out);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "(tied stream flushed)")
            continue;
        lines.push_back(log[i]);
        EXPECT_TRUE(i > 0 && log[i - 1] == "(tied stream flushed)") << "before " << log[i];
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"File: stringstream\n", "Element a pcdata:\n",
                                               "--Attribute x value:1\n", "--Element b pcdata:\n"}));
}

} // namespace
