// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_SETTINGS_HPP
#define XMLDOC_XML_LIBXML2_SETTINGS_HPP

#include <libxml/parser.h>
#include <libxml/xmlversion.h>

namespace XML {

// libxml2's documented default for each setting that a program may change
// for all its later parses (and libxml2 keeps per thread), for the context
// of a document's load. Otherwise a program's xmlSubstituteEntitiesDefault(1)
// would have external entities read into the document, and
// xmlLoadExtDtdDefaultValue have DTDs fetched. (xmlKeepBlanksDefault(0)
// cannot reach the tree: the builder takes whitespace libxml2 calls ignorable
// as the text it is. Line numbers, which xmlLineNumbersDefault turns on, show
// nowhere.) The limit on nesting, which a program's xmlParserMaxDepth would
// move, is held too while the object lives (2.15 makes it a constant).
//
// libxml2 2.9 has each context it makes, the document's own and those it
// makes for entities, take the thread's settings: before 2.14 they are held
// at the defaults while the object lives, which is made before the context.
// 2.13 parses entities in the document's context, whose settings
// xmlCtxtSetOptions (2.13) replaces and xmlCtxtGetOptions (2.14) reads: from
// 2.14 on, applyTo gives the context the defaults, and the thread's settings
// are left alone.
class DefaultSettings {
public:
    DefaultSettings();
    ~DefaultSettings();
    DefaultSettings(const DefaultSettings&) = delete;
    DefaultSettings& operator=(const DefaultSettings&) = delete;

    static void applyTo(xmlParserCtxt& context) noexcept;

private:
#if LIBXML_VERSION < 21400
    int substituteEntities;
    int pedantic;
    int loadExternalDtd;
    int validate;
#endif
};

} // namespace XML

#endif
