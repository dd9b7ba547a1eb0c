// SPDX-License-Identifier: MIT
// The version of xmldoc this header belongs to, for the preprocessor:
// `#if XMLDOC_VERSION >= 10200` holds from 1.2.0 on. Written by hand, so that
// the source tree and every installation give the same header; configuring
// fails while these numbers differ from project(VERSION) in CMakeLists.txt.
#ifndef XMLDOC_VERSION_HPP
#define XMLDOC_VERSION_HPP

// Macros, not constants: #if cannot read a constexpr.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define XMLDOC_VERSION_MAJOR 0
#define XMLDOC_VERSION_MINOR 1
#define XMLDOC_VERSION_PATCH 0
// MAJOR * 10000 + MINOR * 100 + PATCH: the minor and patch numbers stay below
// 100 so that it orders versions.
#define XMLDOC_VERSION 100
#define XMLDOC_VERSION_STRING "0.1.0"
// NOLINTEND(cppcoreguidelines-macro-usage)

#endif
