// SPDX-License-Identifier: MIT
// The peer libraries, each in a file of its own that is built only when the
// library is installed.
#ifndef XMLDOC_BENCH_PEERS_HPP
#define XMLDOC_BENCH_PEERS_HPP

#include "targets.hpp"

namespace bench {

Target pugixmlTarget();
Target tinyxml2Target();
Target libxmlppTarget();

} // namespace bench

#endif
