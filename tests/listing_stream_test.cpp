// SPDX-License-Identifier: MIT
// The listing hands each line to the stream's buffer itself; the stream must
// still see what its own write() and flush() would give it: a failure left in
// its state, thrown only as its exceptions() ask, no line after a failure,
// and a tied stream flushed before each line.
#include "support.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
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

// Hands each write to a pipe that nobody reads: once the pipe is full, the
// write blocks, in a point where a thread can be cancelled.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(int fd) : fd(fd) {}
    std::atomic<bool> written{false};

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        written = true;
        std::streamsize done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(count - done));
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    int overflow(int c) override
    {
        const char byte = static_cast<char>(c);
        return c == traits_type::eof() || xsputn(&byte, 1) == 1 ? traits_type::not_eof(c)
                                                                : traits_type::eof();
    }

private:
    int fd;
};

struct Listing {
    const XML::Document* document;
    std::ostream* out;
};

void* listOnThread(void* listing)
{
    const auto* const job = static_cast<const Listing*>(listing);
    job->document->dump(*job->out);
    return nullptr;
}

// Lists `document` on a thread that is cancelled once it writes, and exits
// with 0 when the thread ended cancelled.
[[noreturn]] void cancelAThreadListing(const XML::Document& document)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    PipeBuffer buffer(fds[1]);
    std::ostream out(&buffer);
    Listing listing{&document, &out};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, listOnThread, &listing) != 0)
        std::exit(2);
    while (!buffer.written)
        sched_yield();
    pthread_cancel(thread);
    void* result = nullptr;
    pthread_join(thread, &result);
    std::exit(result == PTHREAD_CANCELED ? 0 : 1);
}

// A thread cancelled while it lists goes on unwinding: the listing's catch of
// the buffer's exceptions does not end it. Run apart, as swallowing the
// unwinding aborts the process.
TEST(ListingStream, AThreadCancelledWhileListingEnds)
{
#if defined(_LIBCPP_VERSION)
    // glibc unwinds a cancelled thread with libgcc's unwinder, which cannot
    // run the personality of Debian's libc++abi (built on LLVM's libunwind):
    // the cancellation itself ends in SIGSEGV there, inside the unwinder.
    GTEST_SKIP() << "thread cancellation does not unwind through libc++abi on this system";
#endif
    const XML::Document document(test::streamOf("<r>" + test::repeat("<c a='1'/>", 20000) + "</r>"));
    EXPECT_EXIT(cancelAThreadListing(document), testing::ExitedWithCode(0), "");
}

} // namespace
