// SPDX-License-Identifier: MIT
#include "documents.hpp"

#include <cstdint>

namespace bench {

namespace {

// A fixed-seed generator keeps documents identical from run to run.
class Sequence {
public:
    // Yields a value from 0 to bound - 1. The bound must not be zero, since the result comes from
    // a remainder. Every call advances the state, so adding, dropping or reordering a call changes
    // all the text generated after it.
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat in short cycles, so the result is taken from the
        // top 31 bits of the state.
        return static_cast<std::uint32_t>(state >> 33) % bound;
    }

private:
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
};

const char* const words[] = {"river",  "stone",   "amber",  "quiet", "north",  "lantern", "copper", "meadow",
                             "signal", "harbour", "velvet", "orbit", "timber", "cinder",  "glass",  "willow"};
const std::uint32_t wordCount = sizeof words / sizeof words[0];

// Appends to a Document held by reference, which must outlive the writer. Whatever goes through
// text() is also counted in textBytes, while markup() leaves the count alone, so callers must
// choose by whether the bytes lie inside the root element.
class Writer {
public:
    Writer(Document& document, std::size_t bytes) : document(document), limit(bytes)
    {
        // The writers test the limit only between elements, so the document runs past it. The
        // extra eighth, 131072 bytes for 1 MiB, leaves room for that without moving the string.
        document.xml.reserve(bytes + bytes / 8);
        document.xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }

    bool full() const { return document.xml.size() >= limit; }
    void markup(const std::string& text) { document.xml += text; }
    void markup(const char* text) { document.xml += text; }
    // Nothing is escaped here, so the text must hold no '<' or '&'. That also makes its size equal
    // to the bytes a parser delivers.
    void text(const std::string& text)
    {
        document.xml += text;
        document.textBytes += text.size();
    }
    void text(const char* text) { this->text(std::string(text)); }

    std::string words(Sequence& sequence, std::uint32_t count)
    {
        std::string result;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i > 0)
                result += ' ';
            result += bench::words[sequence.next(wordCount)];
        }
        return result;
    }

private:
    Document& document;
    std::size_t limit;
};

void writeRecords(Writer& out, Sequence& sequence)
{
    static const char* const kinds[] = {"book", "film", "song", "game"};
    out.markup("<records>");
    for (unsigned long id = 1; !out.full(); ++id) {
        out.text("\n  ");
        out.markup("<record id=\"" + std::to_string(id) + "\" kind=\"" + kinds[sequence.next(4)] + "\">");
        // The word count, 1 to 5, is drawn before the words themselves.
        out.text(out.words(sequence, 1 + sequence.next(5)));
        out.markup("</record>");
    }
    // This newline is still inside the root and counts as text. The one after the closing tag is
    // outside it and goes out as markup.
    out.text("\n");
    out.markup("</records>\n");
}

void writeAttributeHeavy(Writer& out, Sequence& sequence)
{
    static const char* const names[] = {"id",    "code",  "color",  "size",   "weight", "price",
                                        "stock", "batch", "origin", "rating", "tag"};
    out.markup("<items>");
    for (unsigned long id = 1; !out.full(); ++id) {
        std::string element = "<item";
        // 6 plus 0 to 5 gives 6 to 11 attributes, and names has 11 entries, so names[a] stays in
        // range. Raising either number needs more names. Taking the names in order also keeps them
        // unique within an element, as XML requires.
        const std::uint32_t attributes = 6 + sequence.next(6);
        for (std::uint32_t a = 0; a < attributes; ++a) {
            element += ' ';
            element += names[a];
            element += "=\"";
            element += a == 0 ? std::to_string(id) : bench::words[sequence.next(wordCount)];
            element += '"';
        }
        out.markup(element + "/>");
    }
    out.markup("</items>\n");
}

void writeTextHeavy(Writer& out, Sequence& sequence)
{
    const std::size_t sectionBytes = 64 * 1024;
    out.markup("<book>");
    for (unsigned long id = 1; !out.full(); ++id) {
        out.text("\n");
        out.markup("<section id=\"" + std::to_string(id) + "\">");
        std::string body;
        // Whole lines are added until the section reaches 65536 bytes, so it can run over by part
        // of a line.
        while (body.size() < sectionBytes)
            body += out.words(sequence, 12) + ".\n";
        out.text(body);
        out.markup("</section>");
    }
    out.text("\n");
    out.markup("</book>\n");
}

} // namespace

const std::vector<Shape>& allShapes()
{
    static const std::vector<Shape> shapes{Shape::records, Shape::attributeHeavy, Shape::textHeavy};
    return shapes;
}

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::records:
        return "records";
    case Shape::attributeHeavy:
        return "attributes";
    case Shape::textHeavy:
        return "text";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

// Leaves `shape` untouched when no name matches.
bool shapeFromName(const std::string& name, Shape& shape)
{
    for (const Shape candidate : allShapes())
        if (name == shapeName(candidate)) {
            shape = candidate;
            return true;
        }
    return false;
}

Document generate(Shape shape, std::size_t megabytes)
{
    Document document;
    // Shifting by 20 turns MiB into bytes: 1 becomes 1048576. With 0 the XML declaration alone
    // already passes the limit, so the root is written without children.
    Writer out(document, megabytes << 20);
    // A new generator for each call starts from the same seed, so earlier calls do not affect the
    // result.
    Sequence sequence;
    switch (shape) {
    case Shape::records:
        writeRecords(out, sequence);
        break;
    case Shape::attributeHeavy:
        writeAttributeHeavy(out, sequence);
        break;
    case Shape::textHeavy:
        writeTextHeavy(out, sequence);
        break;
    }
    return document;
}

} // namespace bench
