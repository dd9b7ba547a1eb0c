// SPDX-License-Identifier: MIT
// Checks a configuration and tells each mistake by the line of its element,
// the line libxml2 gives it: where its start tag ends.
#include <xml/xml.hpp>

#include <iostream>
#include <sstream>

int main()
{
    std::ostringstream text;
    text << "<config>\n"
            "  <db host='db1.internal' port='5432'/>\n"
            "  <db port='5433'/>\n"
            "  <cache\n"
            "    size='64'/>\n"
            "</config>\n";
    try {
        const XML::Document document(text);
        for (const auto& child : document.getRoot().getChildren()) {
            std::cout << "line " << child->getLine() << ": <" << child->getName() << ">";
            if (child->getName() == "db" && child->getAttribute("host").empty())
                std::cout << " has no host";
            std::cout << '\n';
        }
    } catch (const XML::Exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
