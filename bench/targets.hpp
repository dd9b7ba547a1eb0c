// SPDX-License-Identifier: MIT
// What bench/load_once and xmldoc_bench measure: ways to load a document into
// a tree and destroy it, each able to count what its tree holds so that every
// side can be checked to have read the same document.
#ifndef XMLDOC_BENCH_TARGETS_HPP
#define XMLDOC_BENCH_TARGETS_HPP

#include <sstream>
#include <string>
#include <vector>

namespace bench {

/// What a tree holds: elements, attributes (namespace declarations excluded)
/// and the bytes of the text directly inside elements, CDATA excluded.
struct Counts {
    long long elements = 0;
    long long attributes = 0;
    long long textBytes = 0;
    /// Of textBytes, those in text nodes that are only whitespace; -1 where
    /// the tree does not tell them apart.
    long long blankTextBytes = -1;
};

/// The document to load: its file, and for the loads from memory its text,
/// read before any load and held as a caller would hold it.
struct Source {
    std::string path;
    std::string text;          // for a load from memory
    std::ostringstream stream; // for a load from a stream
};

enum class Input { file, memory, stream };

struct Target {
    const char* mode; // as load_once and bench/compare name it
    Input input;
    /// Loads the document into a tree and destroys it; false if it failed.
    bool (*loadAndDestroy)(const Source& source);
    /// Loads the document and counts its tree; false if it failed.
    bool (*count)(const Source& source, Counts& counts);
    /// False for a tree that drops text nodes that are only whitespace, which
    /// libxml2 and this library keep and some peers cannot.
    bool keepsBlankText = true;
};

/// Visits `root`, then every node that `visit(node, pending)` pushes onto
/// `pending`, without recursion: the counts must hold for any depth.
template <typename Node, typename Visit> void walkTree(Node root, Visit visit)
{
    std::vector<Node> pending{root};
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        visit(node, pending);
    }
}

/// Whether an attribute name is a namespace declaration, which libraries that
/// know nothing of namespaces keep as an attribute.
bool isNamespaceDeclaration(const char* name);

/// What a program pays for a tree does not end with its destruction: glibc
/// sorts and merges the freed chunks at the next request that no cached
/// chunk fits (xml/node_arena.cpp says how the library meets glibc). A harness that stops the clock at the free and exits never pays
/// that; one that prints or allocates after the free pays it wherever that
/// happens. So a timed load ends with this, as a program goes on after it:
/// one request of a size that no cache serves (above tcache's and the small
/// bins' sizes, as stdio's first buffer is), the same for every target.
void continueAsAProgramWould();

/// libxml2's own tree, the floor: from the file and from memory.
const std::vector<Target>& floorTargets();
/// libxml2's parse of the file with SAX2 callbacks that do nothing.
const std::vector<Target>& parseTargets();
/// XML::Document, from the file and from a stream.
const std::vector<Target>& documentTargets();
/// The peer libraries this build found, from the file.
const std::vector<Target>& peerTargets();
/// All of the above; null when no target has that mode.
const Target* findTarget(const std::string& mode);

} // namespace bench

#endif
