// SPDX-License-Identifier: MIT
#include "xml/diagnostics_capture.hpp"

namespace XML {

namespace {

thread_local DiagnosticsCapture* innermostCapture = nullptr;

} // namespace

DiagnosticsCapture::DiagnosticsCapture() noexcept : enclosing(innermostCapture) { innermostCapture = this; }

DiagnosticsCapture::~DiagnosticsCapture() { innermostCapture = enclosing; }

const std::vector<Diagnostic>& DiagnosticsCapture::diagnostics() const noexcept { return kept; }

DiagnosticsCapture* CaptureAccess::innermost() noexcept { return innermostCapture; }

} // namespace XML
