// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_LIBXML2_SETTINGS_HPP
#define XMLDOC_XML_LIBXML2_SETTINGS_HPP

namespace XML {

// libxml2 must be initialised once before it is used on several threads at
// once (its global mutexes and per-thread state are created then). Every entry
// into libxml2 calls this first; only the first call does anything.
void initialiseLibxml2();

// libxml2's documented default for each setting that a program may change
// for all its later parses (and libxml2 keeps per thread), held while a
// document is loaded: the contexts libxml2 makes, the document's own and
// those it makes for entities, take their settings from these. Otherwise a
// program's xmlSubstituteEntitiesDefault(1) would have external entities
// read into the document, and xmlLoadExtDtdDefaultValue have DTDs fetched.
// (xmlKeepBlanksDefault(0) cannot reach the tree: the builder takes
// whitespace libxml2 calls ignorable as the text it is. Line numbers, which
// xmlLineNumbersDefault turns on, show nowhere.) The limit on nesting,
// which a program's xmlParserMaxDepth would move, is held too.
class DefaultSettings {
public:
    DefaultSettings();
    ~DefaultSettings();
    DefaultSettings(const DefaultSettings&) = delete;
    DefaultSettings& operator=(const DefaultSettings&) = delete;

private:
    int substituteEntities;
    int pedantic;
    int loadExternalDtd;
    int validate;
};

} // namespace XML

#endif
