// SPDX-License-Identifier: MIT
// Loads arbitrary bytes as stream text and checks the library against
// libxml2's own tree for the same bytes: same outcome, same listing, same
// lookup answers; checks that fromText, given the bytes where they stand,
// gives the stream's outcome and listing; and checks that escaping loses
// nothing but what libxml2's rules drop.
#include "discarding_stream.hpp"

#include <xml/limits.hpp>
#include <xml/xml.hpp>

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "oracle mismatch: %s\n", what);
        std::abort();
    }
}

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

// The nodes of one type on a chain linked by `next`.
template <typename Node> std::vector<Node> chainOfType(Node first, xmlElementType type)
{
    std::vector<Node> found;
    for (Node n = first; n != nullptr; n = n->next)
        if (n->type == type)
            found.push_back(n);
    return found;
}

std::vector<xmlNodePtr> elementChildren(xmlNodePtr node)
{
    return chainOfType(node->children, XML_ELEMENT_NODE);
}

std::vector<xmlAttrPtr> attributesOf(xmlNodePtr node)
{
    return chainOfType(node->properties, XML_ATTRIBUTE_NODE);
}

std::string pcdataOf(xmlNodePtr node)
{
    std::string pcdata;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_TEXT_NODE)
            pcdata += text(c->content);
    return pcdata;
}

struct XmlFree {
    void operator()(xmlChar* s) const noexcept { xmlFree(s); }
};

// libxml2's own string value of the attribute, entity references replaced.
std::string valueOf(xmlAttrPtr attribute)
{
    const std::unique_ptr<xmlChar, XmlFree> value(
        xmlNodeListGetString(attribute->doc, attribute->children, 1));
    return text(value.get());
}

// What reading a chain of nodes as an attribute value costs: its length, the
// part of it that comes from entities, and the entity references expanded.
struct Expansion {
    std::uint64_t bytes = 0;
    std::uint64_t fromEntities = 0;
    std::uint64_t references = 0;
};

// Far beyond every bound, and far from overflowing when a few are added.
const std::uint64_t saturated = std::uint64_t(1) << 60;

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    return a + b > saturated ? saturated : a + b;
}

void hashedEntity(void* payload, void* entities, const xmlChar*)
{
    static_cast<std::vector<xmlEntityPtr>*>(entities)->push_back(static_cast<xmlEntityPtr>(payload));
}

// The expansion of every declared entity, found once per entity from the
// entities it refers to (not by expanding each reference): entities are
// settled in rounds until none changes; any left over refer to themselves.
class ExpansionTable {
public:
    explicit ExpansionTable(xmlDocPtr doc) : doc(doc)
    {
        std::vector<xmlEntityPtr> entities;
        for (xmlDtdPtr subset : {doc->intSubset, doc->extSubset})
            if (subset != nullptr && subset->entities != nullptr)
                xmlHashScan(static_cast<xmlHashTablePtr>(subset->entities), hashedEntity, &entities);
        for (bool settledOne = true; settledOne;) {
            settledOne = false;
            for (xmlEntityPtr entity : entities) {
                if (known.count(entity) != 0)
                    continue;
                if (const auto chain = ofChain(entity->children)) {
                    known[entity] = {chain->bytes, chain->bytes, chain->references};
                    settledOne = true;
                }
            }
        }
        for (xmlEntityPtr entity : entities)
            known.emplace(entity, Expansion{saturated, saturated, saturated});
    }

    // Empty while an entity the chain refers to is not settled.
    std::optional<Expansion> ofChain(xmlNodePtr first) const
    {
        Expansion sum;
        for (xmlNodePtr n = first; n != nullptr; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                sum.bytes = saturatingSum(sum.bytes, text(n->content).size());
            } else if (n->type == XML_ENTITY_REF_NODE) {
                sum.references = saturatingSum(sum.references, 1);
                const xmlEntityPtr entity = xmlGetDocEntity(doc, n->name);
                if (entity == nullptr) {
                    sum.bytes = saturatingSum(sum.bytes, text(n->content).size());
                } else if (entity->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
                    const auto found = known.find(entity);
                    if (found == known.end())
                        return std::nullopt;
                    sum.bytes = saturatingSum(sum.bytes, found->second.bytes);
                    sum.fromEntities = saturatingSum(sum.fromEntities, found->second.bytes);
                    sum.references = saturatingSum(sum.references, found->second.references);
                }
            }
        }
        return sum;
    }

private:
    xmlDocPtr doc;
    std::map<const xmlEntity*, Expansion> known;
};

// The library refuses a value longer than its bound, and a tree whose
// attribute values take more bytes from entities or expand more entity
// references than its budget.
bool attributeValuesBeyondBounds(xmlDocPtr doc, xmlNodePtr root)
{
    const ExpansionTable table(doc);
    Expansion all;
    std::vector<xmlNodePtr> pending{root};
    while (!pending.empty()) {
        const xmlNodePtr node = pending.back();
        pending.pop_back();
        for (xmlAttrPtr a : attributesOf(node)) {
            const Expansion value = table.ofChain(a->children).value();
            if (value.bytes > XML::limits::maxValueBytes)
                return true;
            all.fromEntities = saturatingSum(all.fromEntities, value.fromEntities);
            all.references = saturatingSum(all.references, value.references);
        }
        for (xmlNodePtr c : elementChildren(node))
            pending.push_back(c);
    }
    return all.fromEntities > XML::limits::maxExpandedBytes || all.references > XML::limits::maxExpandedReferences;
}

// The listing written straight from libxml2's tree, pre-order with an explicit stack.
std::string listingOf(xmlNodePtr root)
{
    std::string listing = "File: stringstream\n";
    std::vector<std::pair<xmlNodePtr, std::size_t>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        listing +=
            std::string(2 * depth, '-') + "Element " + text(node->name) + " pcdata:" + pcdataOf(node) + '\n';
        for (xmlAttrPtr a : attributesOf(node))
            listing += std::string(2 * (depth + 1), '-') + "Attribute " + text(a->name) +
                       " value:" + valueOf(a) + '\n';
        const auto children = elementChildren(node);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            pending.emplace_back(*c, depth + 1);
    }
    return listing;
}

xmlAttrPtr firstAttributeNamed(xmlNodePtr node, const std::string& name)
{
    for (xmlAttrPtr a : attributesOf(node))
        if (text(a->name) == name)
            return a;
    return nullptr;
}

xmlNodePtr firstChildNamed(xmlNodePtr node, const std::string& name)
{
    for (xmlNodePtr c : elementChildren(node))
        if (text(c->name) == name)
            return c;
    return nullptr;
}

std::string expectedAttribute(xmlNodePtr node, const std::string& name)
{
    const xmlAttrPtr a = node ? firstAttributeNamed(node, name) : nullptr;
    return a ? valueOf(a) : std::string();
}

// No XML name contains DEL, so this suffix always makes a miss.
const char* const missSuffix = "\x7f";

void checkLookups(const XML::Element& element, xmlNodePtr node)
{
    const std::string& miss = element.getAttribute(missSuffix);
    check(miss.empty(), "a miss answers an empty string");
    for (xmlAttrPtr a : attributesOf(node)) {
        const std::string name = text(a->name);
        check(element.getAttribute(name) == expectedAttribute(node, name), "getAttribute");
        check(&element.getAttribute(name + missSuffix) == &miss, "misses share one string");
    }
    for (xmlNodePtr c : elementChildren(node)) {
        const std::string childName = text(c->name);
        const xmlNodePtr first = firstChildNamed(node, childName);
        check(element.getChildPcdata(childName) == pcdataOf(first), "getChildPcdata");
        check(&element.getChildPcdata(childName + missSuffix) == &miss, "child misses share one string");
        // Attributes of every child of that name: only the first child counts.
        for (xmlAttrPtr a : attributesOf(c)) {
            const std::string attributeName = text(a->name);
            check(element.getChildAttribute(childName, attributeName) ==
                      expectedAttribute(first, attributeName),
                  "getChildAttribute");
        }
        check(&element.getChildAttribute(childName, missSuffix) == &miss, "child attribute miss");
    }
}

// libxml2's node keeps the line up to 65,534 and holds 65,535 past it; the
// library's element keeps counting.
void checkLine(const XML::Element& element, xmlNodePtr node)
{
    if (node->line < 65535)
        check(element.getLine() == node->line, "the line of libxml2's node");
    else
        check(element.getLine() >= 65535, "a line past libxml2's nodes' bound");
}

// Walks both trees in step; the listings already matched, so their shapes agree.
void checkLookupsEverywhere(const XML::Element& root, xmlNodePtr rootNode)
{
    std::vector<std::pair<const XML::Element*, xmlNodePtr>> pending{{&root, rootNode}};
    while (!pending.empty()) {
        const auto [element, node] = pending.back();
        pending.pop_back();
        checkLookups(*element, node);
        checkLine(*element, node);
        const auto nodes = elementChildren(node);
        check(nodes.size() == element->getChildren().size(), "child counts");
        auto n = nodes.begin();
        for (const auto& child : element->getChildren())
            pending.emplace_back(child.get(), *n++);
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Undoes the escaping: &amp; &lt; &gt;, &#xH; as a code point and &#D; as one
// byte (libxml2 writes single bytes that way). Any other '&' is a fault.
std::string unescape(const std::string& escaped)
{
    std::string out;
    std::size_t i = 0;
    while (i < escaped.size()) {
        if (escaped[i] != '&') {
            out += escaped[i++];
            continue;
        }
        const std::size_t end = escaped.find(';', i);
        check(end != std::string::npos, "an escape is closed by ';'");
        const std::string entity = escaped.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity.size() > 2 && entity[0] == '#' && entity[1] == 'x')
            appendUtf8(out, static_cast<std::uint32_t>(std::strtoul(entity.c_str() + 2, nullptr, 16)));
        else if (entity.size() > 1 && entity[0] == '#')
            out += static_cast<char>(std::strtoul(entity.c_str() + 1, nullptr, 10));
        else
            check(false, "a known escape");
        i = end + 1;
    }
    return out;
}

// What escaping leaves of strict UTF-8 text, once undone. Control characters
// that XML cannot carry are dropped up to libxml2 2.14 and written as U+FFFD
// from 2.15; from 2.13, U+FFFE and U+FFFF become U+FFFD too (before, each
// byte became a reference to its value, which unescapes to the byte). NUL
// bytes are kept by the library.
std::string expectedAfterEscaping(const std::string& s)
{
    const std::string replacement = "\xEF\xBF\xBD";
    std::string kept;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x20) {
            // In strict UTF-8 these bytes spell only U+FFFE and U+FFFF.
            if (LIBXML_VERSION >= 21300 &&
                (s.compare(i, 3, "\xEF\xBF\xBE") == 0 || s.compare(i, 3, "\xEF\xBF\xBF") == 0)) {
                kept += replacement;
                i += 2;
            } else {
                kept += c;
            }
        } else if (LIBXML_VERSION >= 21500) {
            kept += replacement;
        }
    }
    return kept;
}

void checkEscaping(const std::string& original)
{
    std::string escaped = original;
    check(&XML::encodeEntities(escaped) == &escaped, "encodeEntities answers its argument");
    std::size_t nulsBefore = 0, nulsAfter = 0;
    for (char c : original)
        nulsBefore += c == '\0';
    for (char c : escaped) {
        nulsAfter += c == '\0';
        check(c != '<' && c != '>' && static_cast<unsigned char>(c) < 0x80, "escaped text is plain ASCII");
    }
    check(nulsBefore == nulsAfter, "NUL bytes are kept");
    const std::string decoded = unescape(escaped);
    if (isStrictUtf8(original))
        check(decoded == expectedAfterEscaping(original), "escaping round-trips");
}

// What a load ends in: its listing, or the exception's message.
template <typename Load> std::string outcomeOf(Load load)
{
    try {
        std::ostringstream listing;
        load().dump(listing);
        return listing.str();
    } catch (const XML::Exception& e) {
        return e.what();
    }
}

void ignoreMessage(void*, const char*, ...) {}

bool reachedTheProgram = false;
void noteMessage(void*, const char*, ...) { reachedTheProgram = true; }

void loadOnce(const std::string& input)
{
    std::ostringstream stream;
    stream << input;
    try {
        const XML::Document document(stream);
    } catch (const XML::Exception&) {
    }
}

// A capture keeps what the same load writes without one, where libxml2's
// default handler writes it (here a memory stream in place of standard
// error), and none of it reaches the program's handler meanwhile.
void checkCapture(const std::string& input)
{
    char* written = nullptr;
    std::size_t size = 0;
    std::FILE* const sink = open_memstream(&written, &size);
    check(sink != nullptr, "a memory stream for libxml2's diagnostics");
    xmlSetGenericErrorFunc(sink, nullptr);
    loadOnce(input);
    std::fclose(sink);
    const std::string uncaptured(written, size);
    std::free(written);

    xmlSetGenericErrorFunc(nullptr, noteMessage);
    reachedTheProgram = false;
    std::string kept;
    {
        const XML::DiagnosticsCapture capture;
        loadOnce(input);
        for (const XML::Diagnostic& diagnostic : capture.diagnostics())
            kept += diagnostic.text;
    }
    xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    check(!reachedTheProgram, "nothing reaches the program's handler while capturing");
    check(kept == uncaptured, "a capture keeps the text libxml2 writes without one");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libxml2's diagnostics about malformed input would drown the fuzzer's output.
    xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    // xmlParseMemory numbers no lines before 2.15 unless asked to, as the
    // library always does. Deprecated from 2.12, still obeyed there.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    xmlLineNumbersDefault(1);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const ParsedDoc parsed(xmlParseMemory(input.data(), static_cast<int>(input.size())));
    const xmlNodePtr rootNode = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    const bool beyondBounds = rootNode != nullptr && attributeValuesBeyondBounds(parsed.get(), rootNode);

    std::ostringstream stream;
    stream << input;
    std::unique_ptr<XML::Document> document;
    try {
        document = std::make_unique<XML::Document>(stream);
    } catch (const XML::Exception& e) {
        const std::string message = e.what();
        if (!parsed)
            check(message == "Document parsing failed", "unparsable input fails parsing");
        else if (rootNode == nullptr)
            check(message == "Document doesn't contain mandatory root Element",
                  "only a rootless document is refused for its root");
        else
            check(beyondBounds && message == "Document parsing failed",
                  "a parsed document is refused only for attribute values beyond bounds");
    }
    check((document != nullptr) == (rootNode != nullptr && !beyondBounds),
          "loads exactly when libxml2 finds a root and attribute values stay within bounds");
    // libFuzzer's own bytes, which end where the input does: a read past
    // them is one past its allocation.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(outcomeOf([text] { return XML::Document::fromText(text); }) ==
              outcomeOf([&stream] { return XML::Document(stream); }),
          "fromText gives the stream's outcome and listing");

    if (document) {
        DiscardingStream nowhere;
        document->dump(nowhere);
        std::ostringstream listing;
        document->dump(listing);
        check(listing.str() == listingOf(rootNode), "listing equals libxml2's tree");
        checkLookupsEverywhere(document->getRoot(), rootNode);
        for (const auto& attribute : document->getRoot().getAttributes())
            checkEscaping(attribute->getValue());
        checkEscaping(document->getRoot().getPcdata());
    }
    checkEscaping(input);
    checkCapture(input);
    return 0;
}
