// SPDX-License-Identifier: MIT
/// @file
/// xmldoc: an XML document parsed by libxml2 into a self-contained, read-only
/// tree of Element and Attribute objects, built from libxml2's parse events.
///
///     const XML::Document doc("config.xml");        // XML::Exception if it does not load
///     const XML::Element& db = doc.getRoot();
///     std::cout << db.getChildAttribute("db", "host") << "\n";
///     for (const auto& child : db.getChildren())
///         std::cout << child->getName() << ": " << child->getPcdata() << "\n";
///     doc.dump(std::cout);                          // the indented listing
///
/// What each call guarantees, its bounds and its errors are in
/// docs/guarantees.md; what differs between libxml2 versions is in
/// docs/libxml2-versions.md. Separate Documents may be used on separate
/// threads at once, and one Document read from many: nothing in a tree
/// changes once it is built. The types' layout is part of the ABI: a new
/// field changes the soname.
#ifndef XMLDOC_XML_HPP
#define XMLDOC_XML_HPP

#include <cstddef>
#include <iosfwd>
#include <list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <xml/version.hpp>

// Shared builds hide everything but what this header marks XMLDOC_API, and
// within those classes what it marks XMLDOC_HIDDEN: what no program can call.
#if defined(__GNUC__)
#define XMLDOC_API __attribute__((visibility("default")))
#define XMLDOC_HIDDEN __attribute__((visibility("hidden")))
#else
#define XMLDOC_API
#define XMLDOC_HIDDEN
#endif

// libxml2's node types, declared exactly as libxml2 does so that this header
// does not need libxml2's headers.
struct _xmlNode;
struct _xmlAttr;
typedef struct _xmlNode* xmlNodePtr;
typedef struct _xmlAttr* xmlAttrPtr;

namespace XML {

/// Failure to load a document, the library's only exception type: what() is
/// "Document parsing failed" or "Document doesn't contain mandatory root Element".
class XMLDOC_API Exception : public std::runtime_error {
public:
    /// Makes an exception whose what() answers `message`.
    explicit Exception(const std::string& message);
};

/// The memory of Elements, Attributes and their list nodes: a tree's own
/// blocks while the library builds it on this thread, else operator new.
class XMLDOC_API NodeMemory {
public:
    /// Room for `size` bytes, aligned as a pointer; std::bad_alloc when memory runs out.
    static void* allocate(std::size_t size);
    /// Gives back what allocate(`size`) answered, on any thread.
    static void release(void* memory, std::size_t size) noexcept;
};

/// The allocator of Element's lists, through NodeMemory. Any two compare
/// equal, so lists may swap and splice freely.
template <typename T> class NodeAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= alignof(void*), "NodeMemory aligns as a pointer");

    NodeAllocator() noexcept = default;
    template <typename U> NodeAllocator(const NodeAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(NodeMemory::allocate(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept { NodeMemory::release(memory, count * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const NodeAllocator<T>& /*a*/, const NodeAllocator<U>& /*b*/) noexcept
{
    return true;
}
template <typename T, typename U>
bool operator!=(const NodeAllocator<T>& /*a*/, const NodeAllocator<U>& /*b*/) noexcept
{
    return false;
}

/// One attribute of an element: a name and its value. Owned by its Element.
class XMLDOC_API Attribute {
public:
    /// Copies a libxml2 attribute node (not null), its entity references
    /// expanded within the bounds of docs/guarantees.md#limits-that-come-from-libxml2.
    explicit Attribute(xmlAttrPtr node);
    ~Attribute();
    /// Neither copyable nor movable: an Attribute has one owner, its Element.
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    /// Memory from NodeMemory, and back there on delete.
    static void* operator new(std::size_t size) { return NodeMemory::allocate(size); }
    static void operator delete(void* memory) noexcept { NodeMemory::release(memory, sizeof(Attribute)); }

    /// The name; an undeclared prefix stays part of it ("p:name"). References live as long as this.
    const std::string& getName() const noexcept;
    /// The value, entity references replaced by the entities' text.
    const std::string& getValue() const noexcept;

    /// Writes "--" per level of `depth`, "Attribute NAME value:VALUE", a newline and a flush to std::cout.
    void dump(int depth) const;
    /// The same to `out`; a write error is left in its state, thrown only as its exceptions() ask.
    void dump(std::ostream& out, int depth) const;

private:
    // The library's own way to make nodes, which computes values itself,
    // against one expansion budget for all attributes.
    friend class NodeBuilder;
    XMLDOC_HIDDEN Attribute(std::string name, std::string value) noexcept;
    XMLDOC_HIDDEN Attribute(std::string_view name, std::string_view value);

    std::string name;
    std::string value;
};

/// One element with its direct text, child elements and attributes, in
/// document order. It owns its whole subtree, which never changes once built.
class XMLDOC_API Element {
public:
    /// The child elements, each owned by this Element.
    using Children = std::list<std::unique_ptr<Element>, NodeAllocator<std::unique_ptr<Element>>>;
    /// The attributes, each owned by this Element.
    using Attributes = std::list<std::unique_ptr<Attribute>, NodeAllocator<std::unique_ptr<Attribute>>>;

    /// Copies a libxml2 element node (not null) and its subtree, at any depth, as Attribute's
    /// constructor reads each value; one expansion budget covers the whole subtree.
    explicit Element(xmlNodePtr node);
    /// Destroys the whole subtree, at any depth, without recursion.
    ~Element();
    /// Neither copyable nor movable: an Element has one owner, its parent or its Document.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    /// Memory from NodeMemory, and back there on delete.
    static void* operator new(std::size_t size) { return NodeMemory::allocate(size); }
    static void operator delete(void* memory) noexcept { NodeMemory::release(memory, sizeof(Element)); }

    /// The name; an undeclared prefix stays part of it ("p:name"). References live as long as this.
    const std::string& getName() const noexcept;
    /// The concatenated text of the element's direct text children.
    const std::string& getPcdata() const noexcept;
    /// The child elements, in document order.
    const Children& getChildren() const noexcept;
    /// The attributes (namespace declarations excluded), in document order.
    const Attributes& getAttributes() const noexcept;
    /// The line libxml2 ends the start tag on, counted on past 65,535 on every version (docs/guarantees.md).
    unsigned int getLine() const noexcept;

    /// Lookups match exact names, direct attributes and children only, the first match winning;
    /// a miss answers one shared empty string. None allocates or throws.
    const std::string& getAttribute(const std::string& name) const noexcept;
    /// The pcdata of the first child called `childName`.
    const std::string& getChildPcdata(const std::string& childName) const noexcept;
    /// getAttribute(attributeName) of the first child called `childName` alone.
    const std::string& getChildAttribute(const std::string& childName,
                                         const std::string& attributeName) const noexcept;

    /// Writes "--" per level of `depth`, "Element NAME pcdata:PCDATA", then the attributes and
    /// children one level deeper, each line flushed, to std::cout; text unescaped.
    void dump(int depth) const;
    /// The same to `out`; a write error is left in its state, thrown only as its exceptions() ask.
    void dump(std::ostream& out, int depth) const;

private:
    // The library's own way to make nodes and fill them in.
    friend class NodeBuilder;
    struct NameOnly {};
    XMLDOC_HIDDEN Element(NameOnly, std::string name) noexcept;
    XMLDOC_HIDDEN Element(NameOnly, std::string_view name);

    std::string name;
    std::string pcdata;
    Children children;
    Attributes attributes;
    unsigned int line = 0;
};

/// A loaded document: its source name and its root element, which it owns.
/// It holds no libxml2 object once constructed.
class XMLDOC_API Document {
public:
    /// Parses a file, the name passed to libxml2 as it is ("-" is standard input: check names
    /// from elsewhere, docs/guarantees.md#file-names), under libxml2's default settings.
    /// Throws Exception when it does not load, std::bad_alloc when memory runs out.
    explicit Document(const std::string& fileName);
    /// Parses the text written to `stream` so far, which is left as it was; throws as above.
    explicit Document(const std::ostringstream& stream);
    /// Parses `text` as the stream constructor parses a stream's text; getName() answers `name`.
    static Document fromText(std::string_view text, std::string name = "stringstream");
    /// Destroys the whole tree, at any depth, without recursion.
    ~Document();
    /// Neither copyable nor movable: hold a Document in a std::unique_ptr to move it.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// The root element. References live as long as this Document.
    const Element& getRoot() const noexcept;
    /// The file name given, fromText's name, or "stringstream" for a document read from a stream.
    const std::string& getName() const noexcept;

    /// Writes "File: NAME", then the root element's listing at depth 0, to std::cout.
    void dump() const;
    /// The same to `out`; errors as for Element::dump.
    void dump(std::ostream& out) const;

private:
    // Where the stream constructor and fromText meet.
    struct FromText {};
    XMLDOC_HIDDEN Document(FromText, std::string_view text, std::string name);

    std::unique_ptr<Element> root;
    std::string name;
};

/// One diagnostic of a load, as libxml2 reports it.
struct Diagnostic {
    /// libxml2's warnings, and its errors, fatal or not.
    enum class Level { warning, error };
    Level level = Level::error;
    /// Where libxml2 places it, counted from 1; 0 where it gives none (the library's own refusals).
    int line = 0;
    int column = 0;
    /// What libxml2 writes to standard error for it when nothing is captured, every line of it.
    std::string text;
};

/// While it lives, the diagnostics of the loads and Element copies made on its thread are kept
/// here, in order, instead of reaching standard error (docs/guarantees.md#diagnostics).
class XMLDOC_API DiagnosticsCapture {
public:
    /// Starts capturing on the calling thread; when captures nest, the innermost keeps them.
    DiagnosticsCapture() noexcept;
    /// Stops: the enclosing capture, if any, keeps them again. Destroy it on its own thread.
    ~DiagnosticsCapture();
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    /// What was kept so far, in the order libxml2 reported it.
    const std::vector<Diagnostic>& diagnostics() const noexcept;

private:
    friend struct CaptureAccess;
    std::vector<Diagnostic> kept;
    DiagnosticsCapture* enclosing;
};

/// Escapes `text` in place for text content (not for a quoted attribute: quotes stay) with
/// libxml2's rules, and answers it; std::bad_alloc leaves it unchanged (docs/guarantees.md#escaping).
XMLDOC_API std::string& encodeEntities(std::string& text);

} // namespace XML

#endif
