// SPDX-License-Identifier: MIT
// The listing's limit: libxml2's own tree listed without copying it, every
// line with a single write(2), as the per-line flush demands. baseline_dump
// is this on standard output; xmldoc_bench times it on a loaded tree.
#ifndef XMLDOC_BENCH_LIBXML2_LISTING_HPP
#define XMLDOC_BENCH_LIBXML2_LISTING_HPP

#include <libxml/tree.h>

namespace bench {

/// Writes "File: NAME" and the listing of `doc`'s root element to `fd`, as
/// xmldump lists it; answers false when a write fails or there is no root.
bool listLibxml2Tree(xmlDocPtr doc, const char* name, int fd);

} // namespace bench

#endif
