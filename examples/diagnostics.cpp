// SPDX-License-Identifier: MIT
// Collects libxml2's diagnostics instead of letting them reach standard error.
// xmldoc installs no handler, so where they go is the program's choice; this
// program includes libxml2's header and links libxml2 itself.
#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <xml/xml.hpp>

#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Log {
    std::mutex mutex;
    std::string text;
};

// libxml2 calls this once per diagnostic, on the thread that raised it, with
// the context given when the handler was installed. (libxml2 2.12 and later
// pass the error as const, earlier versions not: a template takes either.)
template <typename Error> void collect(void* context, Error* error)
{
    Log& log = *static_cast<Log*>(context);
    const std::lock_guard<std::mutex> lock(log.mutex);
    log.text += "line " + std::to_string(error->line) + ": ";
    if (error->message != nullptr) // null when libxml2 had no memory to format it
        log.text += error->message;
    if (log.text.back() != '\n')
        log.text += '\n';
}

void load(const std::string& text)
{
    std::ostringstream stream;
    stream << text;
    try {
        const XML::Document document(stream);
        std::cout << "loaded " << document.getRoot().getName() << '\n';
    } catch (const XML::Exception& e) {
        std::cout << "not loaded: " << e.what() << '\n';
    }
}

} // namespace

// libxml2 keeps the handler per thread, so each thread that loads installs
// it, and puts standard error back before `log` can go away.
void loadLogged(Log& log, const std::string& text)
{
    xmlSetStructuredErrorFunc(&log, collect);
    load(text);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

int main()
{
    Log log;
    loadLogged(log, "<a><b></a>");
    std::thread worker(loadLogged, std::ref(log), "<c>");
    worker.join();
    std::cout << "libxml2 said:\n" << log.text;
}
