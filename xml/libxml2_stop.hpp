// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_STOP_HPP
#define XMLDOC_XML_LIBXML2_STOP_HPP

#include <libxml/parser.h>
#include <libxml/xmlversion.h>

namespace XML {

// Stops the document's parser, or the one parsing an entity's content, from
// a callback. Before 2.13 xmlStopParser frees the input, and a start tag's
// callback is handed attribute values that point into it: there the
// document's parser, asked to stop during a start tag, is stopped only once
// the callback is done with them.
class ParserStop {
public:
    explicit ParserStop(xmlParserCtxt& document) noexcept : document(document) {}

    void stop(xmlParserCtxt& parser) noexcept
    {
        if (&parser == &document && inStartTag) {
            askedInStartTag = true;
            if (!freesInput)
                xmlStopParser(&parser);
        } else {
            xmlStopParser(&parser);
        }
    }

    // Around a start tag's callback.
    void startTagBegins() noexcept
    {
        inStartTag = true;
        askedInStartTag = false;
    }
    void startTagEnds() noexcept
    {
        inStartTag = false;
        if (freesInput && askedInStartTag)
            xmlStopParser(&document);
    }

    // Whether the document's parser was asked to stop during this start tag.
    bool askedDuringStartTag() const noexcept { return askedInStartTag; }

private:
    static constexpr bool freesInput = LIBXML_VERSION < 21300;

    xmlParserCtxt& document;
    bool inStartTag = false;
    bool askedInStartTag = false;
};

} // namespace XML

#endif
