// SPDX-License-Identifier: MIT
#include "peers.hpp"

#include <tinyxml2.h>

#include <cstring>

namespace bench {

namespace {

// Entities processed and whitespace kept, as libxml2 reads text; yet
// tinyxml2 9 keeps no text node that is only whitespace, in any mode.
bool loadInto(tinyxml2::XMLDocument& document, const Source& source)
{
    // Any result other than XML_SUCCESS, including an empty or unreadable file, counts as a failed
    // load.
    return document.LoadFile(source.path.c_str()) == tinyxml2::XML_SUCCESS;
}

bool load(const Source& source)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    return loadInto(document, source);
}

bool count(const Source& source, Counts& counts)
{
    // Must be constructed with the same settings as in load(), or the counts would describe a
    // different tree from the one that is timed.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!loadInto(document, source) || document.RootElement() == nullptr)
        return false;
    using Element = const tinyxml2::XMLElement*;
    // The node type is given explicitly. RootElement() on this non-const document returns a
    // non-const pointer, and the type deduced from it would not match the visitor's vector of
    // const pointers.
    walkTree<Element>(document.RootElement(), [&counts](Element element, std::vector<Element>& pending) {
        ++counts.elements;
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next())
            counts.attributes += isNamespaceDeclaration(attribute->Name()) ? 0 : 1;
        for (const tinyxml2::XMLNode* child = element->FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            // ToElement() and ToText() return null for nodes of other kinds. tinyxml2 stores CDATA
            // as text nodes with a flag, so CData() has to be tested to leave them out.
            if (const tinyxml2::XMLElement* childElement = child->ToElement())
                pending.push_back(childElement);
            else if (const tinyxml2::XMLText* text = child->ToText(); text != nullptr && !text->CData())
                counts.textBytes += static_cast<long long>(std::strlen(text->Value()));
        }
    });
    return true;
}

} // namespace

// The last value sets keepsBlankText to false, so a smaller text count than libxml2's can be
// explained.
Target tinyxml2Target() { return {"tinyxml2-file", Input::file, load, count, false}; }

} // namespace bench
