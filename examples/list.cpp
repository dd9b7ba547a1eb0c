// SPDX-License-Identifier: MIT
// Loads a document from a file and from text in memory, and lists both.
#include <xml/xml.hpp>

#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    const char* const path = argc > 1 ? argv[1] : "examples/catalog.xml";
    try {
        const XML::Document fromFile(path);
        fromFile.dump(); // to std::cout, starting with "File: " and the path

        std::ostringstream text;
        text << "<a x='1'><b y='2'>hi</b>t</a>";
        const XML::Document fromText(text); // named "stringstream"
        std::ostringstream listing;
        fromText.getRoot().dump(listing, 0); // any std::ostream will do
        std::cout << listing.str();
    } catch (const XML::Exception& e) {
        std::cerr << path << ": " << e.what() << '\n';
        return 1;
    }
}
