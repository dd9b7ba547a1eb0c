// SPDX-License-Identifier: MIT
// Reads a catalogue through the lookups: each answers a reference into the
// tree, or one shared empty string when nothing matches.
#include <xml/xml.hpp>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const char* const path = argc > 1 ? argv[1] : "examples/catalog.xml";
    try {
        const XML::Document document(path);
        const XML::Element& catalog = document.getRoot();
        std::cout << "updated " << catalog.getAttribute("updated") << '\n';
        std::cout << "first book " << catalog.getChildAttribute("book", "id") << '\n';
        for (const auto& book : catalog.getChildren())
            std::cout << book->getAttribute("id") << ": " << book->getChildPcdata("title") << " ("
                      << book->getChildPcdata("year") << ")\n";

        // A miss is not an error: it reads as empty, like an empty value.
        const std::string& isbn = catalog.getChildAttribute("book", "isbn");
        std::cout << "isbn " << (isbn.empty() ? "unknown" : isbn) << '\n';
    } catch (const XML::Exception& e) {
        std::cerr << path << ": " << e.what() << '\n';
        return 1;
    }
}
