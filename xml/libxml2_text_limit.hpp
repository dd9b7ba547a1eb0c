// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_TEXT_LIMIT_HPP
#define XMLDOC_XML_LIBXML2_TEXT_LIMIT_HPP

#include <libxml/parser.h>

#include <cstddef>

namespace XML {

// libxml2's own tree builder coalesces consecutive pieces of text, or of
// CDATA, into one node, and refuses to grow a node past limits::maxTextBytes
// though it takes a first piece of any length. This follows the runs of the
// innermost open element's text as the builder is handed them, and refuses
// where libxml2 would.
class TextNodeLimit {
public:
    explicit TextNodeLimit(xmlParserCtxt& context) noexcept : context(context) {}

    // Something else came (an element, a reference, a comment...): the next
    // piece starts a node of its own.
    void endRun() noexcept { run = Run::none; }

    // Whether a piece of text is taken; one that would grow its node past
    // the bound is raised as libxml2 raises it, and not taken.
    bool takesText(int length) noexcept;

    // A CDATA section, which the tree leaves out but libxml2 bounds as text.
    void addCdata(int length) noexcept;

    // Whether a node was refused for its length.
    bool reached() const noexcept { return refused; }

private:
    enum class Run { none, text, cdata };
    bool continueRun(Run kind, int length) noexcept;

    xmlParserCtxt& context;
    Run run = Run::none;
    std::size_t runLength = 0;
    bool refused = false;
};

} // namespace XML

#endif
