// SPDX-License-Identifier: MIT
// Loads documents held in memory: a std::string, and a part of a larger
// buffer, read where they stand and only as far as they go.
#include <xml/xml.hpp>

#include <iostream>
#include <string>
#include <string_view>

int main()
{
    try {
        // As a reply from a server might arrive; the name is for the listing.
        const std::string reply = "<status code='200'><server>eu-1</server></status>";
        const XML::Document status = XML::Document::fromText(reply, "reply");
        std::cout << status.getName() << ": " << status.getRoot().getAttribute("code") << " from "
                  << status.getRoot().getChildPcdata("server") << '\n';

        // A document between a header and a trailer: no NUL byte need end it.
        const std::string_view frame = "42|<ping seq='7'/>|end";
        const std::string_view body = frame.substr(3, frame.rfind('|') - 3);
        XML::Document::fromText(body).dump();
    } catch (const XML::Exception& e) {
        std::cerr << "not loaded: " << e.what() << '\n';
        return 1;
    }
}
