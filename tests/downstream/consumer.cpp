// SPDX-License-Identifier: MIT
// A program of someone else's that uses an xmldoc built or installed apart
// from it: it loads a document, looks something up and prints it.
#include <xml/xml.hpp>

#include <iostream>
#include <sstream>

int main()
{
    std::ostringstream text;
    text << "<cfg><db host='db.example' port='5432'/><name>shop</name></cfg>";
    try {
        const XML::Document document(text);
        const XML::Element& cfg = document.getRoot();
        std::cout << cfg.getChildPcdata("name") << ' ' << cfg.getChildAttribute("db", "host") << ':'
                  << cfg.getChildAttribute("db", "port") << '\n';
    } catch (const XML::Exception& e) {
        std::cerr << "consumer: " << e.what() << '\n';
        return 1;
    }
}
