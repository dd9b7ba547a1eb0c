// SPDX-License-Identifier: MIT
#include "xml/libxml2_startup.hpp"
#include "xml/xml.hpp"

#include <libxml/entities.h>
#include <libxml/xmlmemory.h>

#include <memory>
#include <new>

namespace XML {

namespace {

struct XmlFree {
    void operator()(xmlChar* s) const noexcept { xmlFree(s); }
};

// Escapes one run free of NUL bytes; libxml2 answers nothing only when out of memory.
void appendEscaped(std::string& out, const std::string& run)
{
    const std::unique_ptr<xmlChar, XmlFree> escaped(
        xmlEncodeEntitiesReentrant(nullptr, reinterpret_cast<const xmlChar*>(run.c_str())));
    if (escaped == nullptr)
        throw std::bad_alloc();
    out += reinterpret_cast<const char*>(escaped.get());
}

} // namespace

// libxml2 reads up to the first NUL, so each NUL-free run is escaped on its
// own and the NUL bytes are put back between them. The result is built aside
// so that `text` is untouched if memory runs out.
std::string& encodeEntities(std::string& text)
{
    // Escaping reports bad UTF-8 through libxml2's per-thread error state.
    initialiseLibxml2();
    std::string result;
    std::string::size_type start = 0;
    for (;;) {
        const auto nul = text.find('\0', start);
        const auto end = nul == std::string::npos ? text.size() : nul;
        if (start == 0 && end == text.size())
            appendEscaped(result, text);
        else if (end > start)
            appendEscaped(result, text.substr(start, end - start));
        if (nul == std::string::npos)
            break;
        result += '\0';
        start = nul + 1;
    }
    text.swap(result);
    return text;
}

} // namespace XML
