// SPDX-License-Identifier: MIT
// Escapes text in place before writing it into XML; calls chain.
#include <xml/xml.hpp>

#include <iostream>
#include <string>

int main()
{
    std::string title = "Tom & Jerry <1940>";
    std::cout << "<title>" << XML::encodeEntities(title) << "</title>\n";
    // <title>Tom &amp; Jerry &lt;1940&gt;</title>

    std::string once = "&";
    std::cout << XML::encodeEntities(XML::encodeEntities(once)) << '\n';
    // &amp;amp; (escaping is not idempotent: escape raw text exactly once)
}
