// SPDX-License-Identifier: MIT
// Loads one file one way and exits, so that the peak memory of that load alone
// can be read from the process (for example with /usr/bin/time -v).
#include <xml/xml.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream holds exactly the file's bytes, as a caller's stream would.
void fillStream(std::ostringstream& stream, const char* path) { stream.str(readFile(path)); }

bool parseAndFree(xmlDocPtr doc)
{
    if (doc == nullptr)
        return false;
    xmlFreeDoc(doc);
    return true;
}

bool load(const std::string& mode, const char* path)
{
    if (mode == "floor-file")
        return parseAndFree(xmlParseFile(path));
    if (mode == "floor-memory") {
        // Held the way Document(stream) holds it: the stream's text plus the copy str() answers.
        std::ostringstream stream;
        fillStream(stream, path);
        const std::string text = stream.str();
        return parseAndFree(xmlParseMemory(text.data(), static_cast<int>(text.size())));
    }
    if (mode == "document-file") {
        const XML::Document document(path);
        return true;
    }
    if (mode == "document-stream") {
        std::ostringstream stream;
        fillStream(stream, path);
        const XML::Document document(stream);
        return true;
    }
    std::cerr << "load_once: unknown mode " << mode << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: load_once floor-file|floor-memory|document-file|document-stream FILE\n";
        return 1;
    }
    try {
        return load(argv[1], argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "load_once: " << e.what() << '\n';
        return 1;
    }
}
