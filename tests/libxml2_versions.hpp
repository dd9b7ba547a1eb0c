// SPDX-License-Identifier: MIT
// What the libxml2 the tests are built against does, where its release series
// differ: each answer names the first series that does it, as building and
// testing each series showed.
#ifndef XMLDOC_TESTS_LIBXML2_VERSIONS_HPP
#define XMLDOC_TESTS_LIBXML2_VERSIONS_HPP

#include <libxml/parser.h>
#include <libxml/xmlversion.h>

namespace test::libxml2 {

// It refuses entities that amplify a document too much (more than five
// times itself, counting 20 bytes for each reference), as its own parse of
// a stream or a file does.
inline constexpr bool refusesEntityAmplification = LIBXML_VERSION >= 21100;

// Its own parse bounds a CDATA section, one text and an attribute value as
// 2.9's does; from 2.11 it bounds how far it looks ahead in a file's input
// otherwise, and a CDATA section of 10,000,000 bytes no longer loads from one.
inline constexpr bool boundsTextAs2_9 = LIBXML_VERSION < 21100;

// A program's generic error function receives a diagnostic formatted as it
// would be written to standard error, not the bare message.
inline constexpr bool formatsForGenericHandlers = LIBXML_VERSION >= 21300;

// Its tree builder keeps at most 256 elements open; before, its parser lets
// 257 levels through.
inline constexpr bool treeBuilderBoundsDepth = LIBXML_VERSION >= 21400;

// It escapes each byte that is not valid UTF-8 as a reference to U+FFFD, and
// reports none of them; before, as a reference to the byte's value, and an
// overlong sequence as the character it spells.
inline constexpr bool escapesBadUtf8AsReplacement = LIBXML_VERSION >= 21300;

// It escapes a control character that XML cannot hold as a reference to
// U+FFFD; before, it drops it.
inline constexpr bool escapesControlCharactersAsReplacement = LIBXML_VERSION >= 21500;

// Empty text is parsed, and reported empty; before, the library never hands
// it to libxml2, and nothing is said.
inline constexpr bool parsesEmptyText = LIBXML_VERSION >= 21300;

// It reports each allocation it is refused while parsing, to the context
// or as the thread's last error; the library then never touches its
// allocator, and counts nothing.
inline constexpr bool reportsEveryRefusedAllocation = LIBXML_VERSION >= 21300;

// Its own leaks under failing allocations, which the allocation test
// recognises, are 2.9's.
inline constexpr bool leaksAs2_9 = LIBXML_VERSION < 21500;

// Whether this build of libxml2 reads gzip-compressed files, and fetches
// http:// names: its build options decide, and its later series drop both
// (from 2.15, xmlParseFile no longer asks for compressed files to be read).
inline bool readsCompressedFiles() { return LIBXML_VERSION < 21500 && xmlHasFeature(XML_WITH_ZLIB) != 0; }
inline bool fetchesHttp() { return xmlHasFeature(XML_WITH_HTTP) != 0; }

} // namespace test::libxml2

#endif
