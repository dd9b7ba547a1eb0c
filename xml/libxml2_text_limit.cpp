// SPDX-License-Identifier: MIT
#include "xml/libxml2_text_limit.hpp"

#include "xml/libxml2_diagnostics.hpp"
#include "xml/limits.hpp"

#include <libxml/parserInternals.h>
#include <libxml/xmlversion.h>

namespace XML {

namespace {

static_assert(limits::maxTextBytes == XML_MAX_TEXT_LENGTH);

// Whether libxml2's own tree builder adds a CDATA section that follows
// another to the same node (and so to the same bound on one node's text), as
// 2.9's does; 2.14's gives each section a node of its own.
constexpr bool mergesCdataSections = LIBXML_VERSION < 21400;

} // namespace

bool TextNodeLimit::continueRun(Run kind, int length) noexcept
{
    const auto added = static_cast<std::size_t>(length);
    if (run != kind) {
        run = kind;
        runLength = added;
        return true;
    }
    if (runLength + added > limits::maxTextBytes) {
        raiseHugeTextNode(context);
        refused = true;
        return false;
    }
    runLength += added;
    return true;
}

bool TextNodeLimit::takesText(int length) noexcept { return continueRun(Run::text, length); }

void TextNodeLimit::addCdata(int length) noexcept
{
    if (!mergesCdataSections)
        run = Run::none;
    continueRun(Run::cdata, length);
}

} // namespace XML
