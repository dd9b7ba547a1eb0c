// SPDX-License-Identifier: MIT
// xmldoc: an XML document parsed by libxml2 into a self-contained, read-only
// tree of Element and Attribute objects, built from libxml2's parse events.
//
// Threads: separate Documents may be loaded, used and destroyed on separate
// threads at once, and encodeEntities may run on separate strings at once.
// One Document may be read through its const members (all but construction
// and destruction) from several threads at once, as const promises: nothing
// in the tree changes after construction. dump writes to its stream without
// locking, so threads listing to one stream, std::cout included, take turns.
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

/// Failure to load a document, the library's only exception type; what() is
/// one of the fixed messages "Document parsing failed" or "Document doesn't
/// contain mandatory root Element". Thrown by value; may be copied.
class XMLDOC_API Exception : public std::runtime_error {
public:
    /// Makes an exception whose what() answers `message`.
    explicit Exception(const std::string& message);
};

/// The memory of Elements, Attributes and the nodes of Element's lists. While
/// the library builds a tree on a thread, what is asked for there comes from
/// that tree's own blocks of memory, which go back as their last node goes;
/// otherwise from operator new. Either way `release` gives it back, on any
/// thread, whatever is asked for meanwhile.
class XMLDOC_API NodeMemory {
public:
    /// Room for `size` bytes, aligned for any type aligned as a pointer or
    /// less; std::bad_alloc when memory runs out.
    static void* allocate(std::size_t size);
    /// Gives back what allocate(`size`) answered.
    static void release(void* memory, std::size_t size) noexcept;
};

/// The allocator of Element's lists, through NodeMemory: a loaded tree's list
/// nodes come from the tree's own memory, and a list a program makes takes
/// its nodes from operator new. Any two compare equal: each gives back what
/// another took, so lists may swap and splice freely.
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
    /// Copies the name and the value from a libxml2 attribute node (not null),
    /// which is only read and stays libxml2's. The value is libxml2's own
    /// string value of the attribute: the text of its children in order, each
    /// reference to a DTD-declared entity replaced by the entity's text, at any
    /// nesting. Throws Exception("Document parsing failed") when entity
    /// references would make the value longer than 10,000,000 bytes (libxml2's
    /// own limit for a value written out in full) or expand more than
    /// 10,000,000 references, after saying why in one line through libxml2's
    /// error reporting; std::bad_alloc when memory runs out.
    explicit Attribute(xmlAttrPtr node);
    /// Releases the name and the value.
    ~Attribute();
    // Neither copyable nor movable: an Attribute has one owner, its Element.
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    /// Attributes made with new, the library's own included, take their
    /// memory from NodeMemory, and delete gives it back there.
    static void* operator new(std::size_t size) { return NodeMemory::allocate(size); }
    static void operator delete(void* memory) noexcept { NodeMemory::release(memory, sizeof(Attribute)); }

    // Accessors: references live as long as this Attribute.
    /// The attribute's name, without the prefix of a declared namespace; an
    /// undeclared prefix stays part of it, as in libxml2's tree ("p:name").
    const std::string& getName() const noexcept;
    /// The attribute's value, entity references replaced as described above.
    const std::string& getValue() const noexcept;

    // Listing: one line, "--" per level of `depth` (none for 0 or less), then
    // "Attribute NAME value:VALUE". A write error is left in the stream's
    // state, and thrown only if the stream's exceptions() ask for it.
    /// Writes the line to std::cout, then a newline and a flush.
    void dump(int depth) const;
    /// Writes the line to `out`, then a newline and a flush.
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
    /// The child elements, each owned by this Element; delete, which
    /// unique_ptr calls, gives a node back to NodeMemory.
    using Children = std::list<std::unique_ptr<Element>, NodeAllocator<std::unique_ptr<Element>>>;
    /// The attributes, each owned by this Element, as the children are.
    using Attributes = std::list<std::unique_ptr<Attribute>, NodeAllocator<std::unique_ptr<Attribute>>>;

    /// Copies a libxml2 element node (not null) and its whole subtree, at any
    /// depth; the node stays libxml2's and may be freed afterwards. Attribute
    /// values are read as Attribute's constructor reads them, with its bounds
    /// applying to the whole subtree at once: entity references may add at most
    /// 100,000,000 bytes and expand at most 10,000,000 references over all its
    /// attributes. Throws Exception("Document parsing failed") beyond those
    /// bounds, after saying why as Attribute's constructor does, and
    /// std::bad_alloc when memory runs out; nothing is left allocated.
    explicit Element(xmlNodePtr node);
    /// Destroys the whole subtree, at any depth.
    ~Element();
    // Neither copyable nor movable: an Element has one owner, its parent or
    // its Document.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    /// Elements made with new, the library's own included, take their memory
    /// from NodeMemory, and delete gives it back there.
    static void* operator new(std::size_t size) { return NodeMemory::allocate(size); }
    static void operator delete(void* memory) noexcept { NodeMemory::release(memory, sizeof(Element)); }

    // Accessors: references live as long as this Element.
    /// The element's name, without the prefix of a declared namespace; an
    /// undeclared prefix stays part of it, as in libxml2's tree ("p:name").
    const std::string& getName() const noexcept;
    /// The concatenated text of the element's direct text children.
    const std::string& getPcdata() const noexcept;
    /// The child elements, in document order.
    const Children& getChildren() const noexcept;
    /// The attributes (namespace declarations excluded), in document order.
    const Attributes& getAttributes() const noexcept;
    /// The line libxml2 ends the start tag on, counted on past 65,535 on every version (docs/guarantees.md).
    unsigned int getLine() const noexcept;

    // Lookups: exact, case-sensitive names; the first match wins; only direct
    // attributes and children are searched. A hit answers a string inside
    // the tree, which lives as long as the Element holding it; a miss answers
    // one shared empty string that lives for the whole run. They allocate
    // nothing and throw nothing.
    /// The value of the first attribute called `name`.
    const std::string& getAttribute(const std::string& name) const noexcept;
    /// The pcdata of the first child called `childName`.
    const std::string& getChildPcdata(const std::string& childName) const noexcept;
    /// getAttribute(attributeName) of the first child called `childName`;
    /// later children of that name are not consulted.
    const std::string& getChildAttribute(const std::string& childName,
                                         const std::string& attributeName) const noexcept;

    // Listing: "--" per level of `depth` (none for 0 or less), then
    // "Element NAME pcdata:PCDATA", then the attributes and children one
    // level deeper, at any depth; each line ends with a newline and a flush.
    // Text is written exactly as stored, unescaped. A write error is left in
    // the stream's state, and thrown only if the stream's exceptions() ask
    // for it; std::bad_alloc when memory runs out.
    /// Writes the listing to std::cout.
    void dump(int depth) const;
    /// Writes the listing to `out`.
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
    /// Parses the file at `fileName` with libxml2's documented default settings,
    /// whatever defaults the program has set for its own parses (such as
    /// xmlSubstituteEntitiesDefault or xmlLoadExtDtdDefaultValue). The name
    /// is passed to libxml2 unchanged, as its xmlParseFile takes it, so "-"
    /// reads standard input and file:// names are read as files; whether
    /// URLs are fetched and compressed files read decompressed depends on the
    /// libxml2 version and build (docs/libxml2-versions.md): check names that
    /// come from elsewhere first. A name holding a NUL byte names no file and
    /// fails without opening anything.
    /// Throws Exception when libxml2 cannot parse it, it has no root element,
    /// or its attribute values go beyond the bounds of Element's constructor
    /// ("Document parsing failed"; the library's own refusals first say why
    /// in one line through libxml2's error reporting); std::bad_alloc when
    /// memory runs out, libxml2's included.
    explicit Document(const std::string& fileName);
    /// Parses the text written to `stream` so far; the stream is not changed.
    /// Throws as the file constructor does, and "Document parsing failed" for
    /// text longer than libxml2 can take (INT_MAX bytes, 2 GiB less one).
    explicit Document(const std::ostringstream& stream);
    /// Destroys the whole tree, at any depth.
    ~Document();
    // Neither copyable nor movable: one owner for every tree. Hold a
    // Document in a std::unique_ptr to move it.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Accessors: references live as long as this Document.
    /// The root element; a constructed Document always has one.
    const Element& getRoot() const noexcept;
    /// The file name given, or "stringstream" for a document read from a stream.
    const std::string& getName() const noexcept;

    // Listing: "File: NAME", then the root element's listing at depth 0;
    // errors as for Element::dump.
    /// Writes the listing to std::cout.
    void dump() const;
    /// Writes the listing to `out`.
    void dump(std::ostream& out) const;

private:
    std::unique_ptr<Element> root;
    std::string name;
};

/// Escapes `text` in place with libxml2's rules for no document and answers
/// `text`, so calls chain. "&", "<", ">" become "&amp;", "&lt;", "&gt;";
/// carriage return and non-ASCII characters become character references.
/// Quotes are left as they are: the result is fit for text content, not for a
/// quoted attribute value. Control characters that XML cannot hold, bytes
/// that are not valid UTF-8 and overlong sequences are dropped, kept or
/// replaced as that libxml2 version does (docs/libxml2-versions.md). NUL
/// bytes are kept where they stand and the text between them is escaped.
/// Throws std::bad_alloc when memory runs out, leaving `text` unchanged.
XMLDOC_API std::string& encodeEntities(std::string& text);

} // namespace XML

#endif
