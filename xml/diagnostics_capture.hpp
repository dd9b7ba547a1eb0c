// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_DIAGNOSTICS_CAPTURE_HPP
#define XMLDOC_XML_DIAGNOSTICS_CAPTURE_HPP

#include "xml/xml.hpp"

#include <vector>

namespace XML {

struct CaptureAccess {
    // The thread's innermost capture, or none.
    static DiagnosticsCapture* innermost() noexcept;
    static std::vector<Diagnostic>& kept(DiagnosticsCapture& capture) noexcept { return capture.kept; }
};

} // namespace XML

#endif
