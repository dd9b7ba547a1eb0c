// SPDX-License-Identifier: MIT
// libxml2's default limits, which the library keeps, and what libxml2 makes of
// a file name, as docs/guarantees.md states them: a parser option that lifts a limit,
// or loading that stops handing the name to libxml2, shows here.
#include "libxml2_versions.hpp"
#include "support.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

using namespace std::string_literals;

using test::loaded;
using test::parsingFailed;
const std::size_t tenMillion = 10000000;

// The outcomes are 2.9's, as docs/libxml2-versions.md lists them.
struct LimitCase {
    const char* what;
    std::string bytes;
    const char* fromFile;
    const char* fromStream;
};

std::string text(std::size_t size) { return "<a>" + std::string(size, 'x') + "</a>"; }
std::string textWithReference(std::size_t size)
{
    return "<a>" + std::string(size / 2, 'x') + "&amp;" + std::string(size - size / 2, 'y') + "</a>";
}
std::string cdata(std::size_t size) { return "<a><![CDATA[" + std::string(size, 'x') + "]]></a>"; }
std::string attributeValue(std::size_t size) { return "<a v='" + std::string(size, 'x') + "'/>"; }

TEST(Limits, OneTextValueOrCdataSectionOfTenMillionBytes)
{
    const LimitCase cases[] = {
        {"text of 10,000,000 bytes", text(tenMillion), loaded, loaded},
        // From a stream, text without references loads at any size.
        {"text of 10,000,001 bytes", text(tenMillion + 1), parsingFailed, loaded},
        // libxml2 reports this limit as running out of memory; it is a refused document.
        {"text with a reference, of 10,000,006 bytes", textWithReference(tenMillion), parsingFailed,
         parsingFailed},
        {"a CDATA section of 10,000,000 bytes", cdata(tenMillion), loaded, loaded},
        {"a CDATA section of 10,000,001 bytes", cdata(tenMillion + 1), parsingFailed, parsingFailed},
        // libxml2 looks at most 10,000,000 bytes ahead for the closing quote.
        {"an attribute value of 9,999,991 bytes", attributeValue(tenMillion - 9), loaded, loaded},
        {"an attribute value of 9,999,992 bytes", attributeValue(tenMillion - 8), parsingFailed,
         parsingFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFile file("limits_test.xml", c.bytes);
        const std::string fromFile = test::libxml2sOwnOutcomeOfFile(file.path()).loadError();
        const std::string fromStream = test::libxml2sOwnOutcome(c.bytes).loadError();
        if (test::libxml2::boundsTextAs2_9) {
            EXPECT_EQ(fromFile, c.fromFile);
            EXPECT_EQ(fromStream, c.fromStream);
        }
        EXPECT_EQ(test::loadError(file.path()), fromFile);
        EXPECT_EQ(test::loadError(test::streamOf(c.bytes)), fromStream);
    }
}

// Answers one HTTP request on 127.0.0.1 with a document, from its own thread.
class OneShotHttpServer {
public:
    OneShotHttpServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* const generic = reinterpret_cast<sockaddr*>(&address);
        if (bind(listener, generic, length) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, generic, &length) != 0)
            return;
        port = ntohs(address.sin_port);
        server = std::thread([this] { serve(); });
    }
    ~OneShotHttpServer()
    {
        if (server.joinable())
            server.join();
        close(listener);
    }
    OneShotHttpServer(const OneShotHttpServer&) = delete;
    OneShotHttpServer& operator=(const OneShotHttpServer&) = delete;

    // 0 when the server could not start.
    int port = 0;

private:
    void serve() const
    {
        // Gives up after five seconds, so that a client that never comes
        // fails the test instead of hanging it.
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 5000) != 1)
            return;
        const int client = accept(listener, nullptr, nullptr);
        char request[4096];
        const ssize_t got = read(client, request, sizeof request);
        static_cast<void>(got);
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a x='1'>served</a>";
        const ssize_t sent = write(client, reply.data(), reply.size());
        static_cast<void>(sent);
        close(client);
    }

    int listener = -1;
    std::thread server;
};

// As xmlParseFile reads them: libxml2 2.9 reads compressed files
// decompressed and http:// names over HTTP; 2.15 removed its HTTP client and
// reads compressed data only under XML_PARSE_UNZIP, which xmlParseFile does
// not set.
TEST(FileNames, ReachLibxml2AsTheyAre)
{
    // <a x='1'>hi</a>, gzip-compressed: never read decompressed from a stream.
    const std::string compressed = "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xB3\x49\x54\xA8\xB0\x55\x37\x54"
                                   "\xB7\xCB\xC8\xB4\xD1\x4F\xB4\x03\x00\x93\x3F\x5F\xE6\x0F\x00\x00\x00"s;
    const test::TempFile file("limits_test.xml.gz", compressed);
    EXPECT_EQ(test::loadError(test::streamOf(compressed)), parsingFailed);
    if (test::libxml2::readsCompressedFiles()) {
        EXPECT_EQ(test::listingOf(XML::Document(file.path())),
                  "File: limits_test.xml.gz\nElement a pcdata:hi\n--Attribute x value:1\n");
    } else {
        const test::Diagnostics expected = test::libxml2DiagnosticsOf(file.path(), compressed);
        std::string error;
        EXPECT_EQ(test::standardErrorOf([&] { error = test::loadError(file.path()); }), expected.file);
        EXPECT_EQ(error, parsingFailed);
    }
    if (test::libxml2::fetchesHttp()) {
        const OneShotHttpServer server;
        ASSERT_NE(server.port, 0);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/a.xml";
        EXPECT_EQ(test::listingOf(XML::Document(url)),
                  "File: " + url + "\nElement a pcdata:served\n--Attribute x value:1\n");
    } else {
        const std::string url = "http://127.0.0.1:1/a.xml";
        std::string error;
        EXPECT_EQ(test::standardErrorOf([&] { error = test::loadError(url); }),
                  test::libxml2sOwnOutcomeOfFile(url).diagnostics);
        EXPECT_EQ(error, parsingFailed);
    }

    // Nothing listens on port 1: the connection is refused at once.
    EXPECT_EQ(test::loadError("http://127.0.0.1:1/a.xml"), parsingFailed);
}

} // namespace
