// SPDX-License-Identifier: MIT
// Says why a document did not load, and where, from the program itself:
// while a DiagnosticsCapture lives, the diagnostics of the thread's loads are
// kept in it instead of reaching standard error. No libxml2 header needed.
#include <xml/xml.hpp>

#include <iostream>
#include <sstream>

int main()
{
    std::ostringstream stream;
    stream << "<config>\n  <db host='localhost'>\n</config>\n";
    const XML::DiagnosticsCapture capture;
    try {
        const XML::Document document(stream);
        std::cout << "loaded " << document.getRoot().getName() << '\n';
    } catch (const XML::Exception& e) {
        std::cout << "not loaded: " << e.what() << '\n';
    }
    for (const XML::Diagnostic& reason : capture.diagnostics()) {
        const bool error = reason.level == XML::Diagnostic::Level::error;
        // The text is libxml2's own, its lines of context and caret included.
        std::cout << (error ? "error" : "warning") << " on line " << reason.line << ":\n" << reason.text;
    }
}
