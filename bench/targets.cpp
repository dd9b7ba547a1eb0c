// SPDX-License-Identifier: MIT
#include "targets.hpp"

#include "peers.hpp"

#include <xml/xml.hpp>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench {

void continueAsAProgramWould()
{
    // volatile, so that the compiler cannot drop the pair.
    void* volatile block = std::malloc(4096);
    std::free(block);
}

// True for "xmlns" and "xmlns:x", false for "xmlnsx". name[5] is read only after five characters
// matched, so shorter names are not read past their end.
bool isNamespaceDeclaration(const char* name)
{
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

namespace {

// Lets unique_ptr release a libxml2 document together with its whole tree. The pointer does not
// call it when null, as after a failed parse.
struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocFree>;

ParsedDoc parseFile(const Source& source) { return ParsedDoc(xmlParseFile(source.path.c_str())); }

// libxml2 takes the length as an int, so the text must not exceed 2147483647 bytes.
ParsedDoc parseMemory(const Source& source)
{
    return ParsedDoc(xmlParseMemory(source.text.data(), static_cast<int>(source.text.size())));
}

// The parser is a template argument, so each instance is a plain function that fits Target. The
// parsed document is a temporary, freed before the return completes, so the time covers parse and
// destruction.
template <ParsedDoc (*parse)(const Source&)> bool loadLibxml2(const Source& source)
{
    return parse(source) != nullptr;
}

// libxml2's parse alone, with SAX2 callbacks that do nothing: what no tree
// built on libxml2's parse can go below.
void ignoreStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                 const xmlChar**)
{
}
void ignoreEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void ignoreCharacters(void*, const xmlChar*, int) {}

xmlSAXHandler noOpHandler()
{
    xmlSAXHandler handler{};
    // Fills in libxml2's default SAX2 callbacks. It must come before the assignments below, which
    // it would otherwise overwrite.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = ignoreStart;
    handler.endElementNs = ignoreEnd;
    handler.characters = ignoreCharacters;
    handler.ignorableWhitespace = ignoreCharacters;
    handler.cdataBlock = ignoreCharacters;
    // libxml2 skips a callback that is null, so comments and processing instructions cost no call.
    handler.comment = nullptr;
    handler.processingInstruction = nullptr;
    return handler;
}

// The entities and the DTD are libxml2's own SAX2 callbacks', as in the tree
// this library builds; the document node they hang on is freed after.
bool loadSaxNoOp(const Source& source)
{
    xmlSAXHandler handler = noOpHandler();
    const xmlParserCtxtPtr context = xmlCreateFileParserCtxt(source.path.c_str());
    if (context == nullptr)
        return false;
    *context->sax = handler;
    // The default callbacks still in the handler expect the parser context as their user data.
    context->userData = context;
    const bool parsed = xmlParseDocument(context) == 0 && context->wellFormed;
    // Freeing the context does not free the document it built, so that is done separately. The
    // pointer is then cleared so that the context does not refer to freed memory.
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    return parsed;
}

// strspn gives the length of the leading whitespace. If the terminator follows directly, nothing
// else is in the text. An empty string counts as blank too.
bool isBlank(const char* text) { return text[std::strspn(text, " \t\n\r")] == '\0'; }

// Takes the same parse function as loadLibxml2, so a target's count reads the document the way its
// timed load does. The tree lives until the walk is done.
template <ParsedDoc (*parse)(const Source&)> bool countLibxml2(const Source& source, Counts& counts)
{
    const ParsedDoc doc = parse(source);
    const xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr)
        return false;
    // Replaces the default of -1, which marks the figure as unknown, before bytes are added to it.
    counts.blankTextBytes = 0;
    walkTree(root, [&counts](xmlNodePtr element, std::vector<xmlNodePtr>& pending) {
        ++counts.elements;
        for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next)
            counts.attributes += attribute->type == XML_ATTRIBUTE_NODE ? 1 : 0;
        for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
            // Only child elements are queued. CDATA sections, comments and unexpanded entity
            // references have other node types and add nothing.
            if (child->type == XML_ELEMENT_NODE)
                pending.push_back(child);
            else if (child->type == XML_TEXT_NODE && child->content != nullptr) {
                const char* const text = reinterpret_cast<const char*>(child->content);
                const auto bytes = static_cast<long long>(std::strlen(text));
                // Blank text is part of both figures: an indentation of a newline and two spaces
                // adds 3 to textBytes and 3 to blankTextBytes.
                counts.textBytes += bytes;
                counts.blankTextBytes += isBlank(text) ? bytes : 0;
            }
        }
    });
    return true;
}

// Building the document is the load, and leaving the function destroys it. The return is reached
// only if the constructor did not throw, so failures go to the caller as exceptions, not as false.
bool loadDocumentFile(const Source& source)
{
    const XML::Document document(source.path);
    return true;
}

// Every cycle is given the same stream object, which this function sees as const.
bool loadDocumentStream(const Source& source)
{
    const XML::Document document(source.stream);
    return true;
}

// The pending list holds plain pointers to elements the document owns, so the document must
// outlive the call. Text comes as one string per element, so blankTextBytes keeps its -1.
void countElements(const XML::Element& root, Counts& counts)
{
    walkTree(&root, [&counts](const XML::Element* element, std::vector<const XML::Element*>& pending) {
        ++counts.elements;
        counts.attributes += static_cast<long long>(element->getAttributes().size());
        counts.textBytes += static_cast<long long>(element->getPcdata().size());
        for (const auto& child : element->getChildren())
            pending.push_back(child.get());
    });
}

// Keeps the document in a local for as long as its root is being walked.
bool countDocumentFile(const Source& source, Counts& counts)
{
    const XML::Document document(source.path);
    countElements(document.getRoot(), counts);
    return true;
}

bool countDocumentStream(const Source& source, Counts& counts)
{
    const XML::Document document(source.stream);
    countElements(document.getRoot(), counts);
    return true;
}

// Each peer is added only when its macro is defined, so the list may be empty. The same macro has
// to go with building that peer's file, or the link fails.
std::vector<Target> peersBuiltIn()
{
    std::vector<Target> peers;
#ifdef XMLDOC_BENCH_HAVE_PUGIXML
    peers.push_back(pugixmlTarget());
#endif
#ifdef XMLDOC_BENCH_HAVE_TINYXML2
    peers.push_back(tinyxml2Target());
#endif
#ifdef XMLDOC_BENCH_HAVE_LIBXMLPP
    peers.push_back(libxmlppTarget());
#endif
    return peers;
}

} // namespace

// The list is built on the first call and then kept, so references and pointers into it stay
// valid. Each entry names the same parse function for loading and counting.
const std::vector<Target>& floorTargets()
{
    static const std::vector<Target> targets{
        {"floor-file", Input::file, loadLibxml2<parseFile>, countLibxml2<parseFile>},
        {"floor-memory", Input::memory, loadLibxml2<parseMemory>, countLibxml2<parseMemory>},
    };
    return targets;
}

const std::vector<Target>& parseTargets()
{
    // Counted as libxml2's tree reads the file: the same parse.
    static const std::vector<Target> targets{
        {"sax2-noop-file", Input::file, loadSaxNoOp, countLibxml2<parseFile>},
    };
    return targets;
}

const std::vector<Target>& documentTargets()
{
    static const std::vector<Target> targets{
        {"document-file", Input::file, loadDocumentFile, countDocumentFile},
        {"document-stream", Input::stream, loadDocumentStream, countDocumentStream},
    };
    return targets;
}

// Copies the peers once, on the first call. Later calls return the same list.
const std::vector<Target>& peerTargets()
{
    static const std::vector<Target> targets = peersBuiltIn();
    return targets;
}

// Searches the lists in the order given and returns the first match, so a mode name used twice
// would hide the later target. The result points into a static list and must not be freed.
const Target* findTarget(const std::string& mode)
{
    for (const auto* list : {&floorTargets(), &parseTargets(), &documentTargets(), &peerTargets()})
        for (const Target& target : *list)
            if (mode == target.mode)
                return &target;
    return nullptr;
}

} // namespace bench
