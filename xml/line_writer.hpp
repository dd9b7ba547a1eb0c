// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LINE_WRITER_HPP
#define XMLDOC_XML_LINE_WRITER_HPP

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace XML {

// Writes listing lines straight to the stream's buffer: each line is put
// together once in a buffer of its own, handed over in one sputn and synced,
// so that a line reaches its destination in one write. The stream's state
// and exceptions behave as its own write() and flush() would make them.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out(out) {}

    // One line: two hyphens per level of `depth` (none for 0 or less), the
    // four pieces, a newline. Levels are long long: dump(INT_MAX) must not
    // overflow one level deeper.
    void write(long long depth, std::string_view kind, std::string_view name, std::string_view field,
               std::string_view text);

private:
    // Beyond these the line is not gathered, so that a huge text or depth
    // does not need a second copy of itself: whole blocks of hyphens and the
    // text go to the buffer on their own, in the same line's flush.
    static constexpr long long maxBufferedDepth = 4096;
    static constexpr std::size_t maxBufferedText = 1 << 16;

    std::string_view gather(long long depth, std::string_view kind, std::string_view name,
                            std::string_view field, std::string_view text, bool newline);
    bool send(long long blocks, std::string_view block, std::string_view gathered, std::string_view apart);
    static bool put(std::streambuf& buffer, std::string_view bytes);
    static std::string_view hyphenBlock();
    static bool isForeign() noexcept;
    void setBadQuietly();

    std::ostream& out;
    std::string line; // grows to the longest gathered line and is reused
};

} // namespace XML

#endif
