// SPDX-License-Identifier: MIT
#include "xml/diagnostics_capture.hpp"

namespace XML {

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the thread's capture, set by its life
thread_local DiagnosticsCapture* innermostCapture = nullptr;

} // namespace

DiagnosticsCapture::DiagnosticsCapture() noexcept : enclosing(innermostCapture) { innermostCapture = this; }

DiagnosticsCapture::~DiagnosticsCapture() { innermostCapture = enclosing; }

const std::vector<Diagnostic>& DiagnosticsCapture::diagnostics() const noexcept { return kept; }

DiagnosticsCapture* CaptureAccess::innermost() noexcept { return innermostCapture; }

} // namespace XML
