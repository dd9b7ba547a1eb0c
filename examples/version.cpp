// SPDX-License-Identifier: MIT
// Prints the version of xmldoc the program is compiled against. The numbers
// are macros, so that the preprocessor can choose code by version too.
#include <xml/xml.hpp>

#include <iostream>

#if !defined(XMLDOC_VERSION) || XMLDOC_VERSION < 100
#error "this program needs xmldoc 0.1.0 or later"
#endif

int main()
{
    std::cout << "xmldoc " << XMLDOC_VERSION_STRING << ": major " << XMLDOC_VERSION_MAJOR << ", minor "
              << XMLDOC_VERSION_MINOR << ", patch " << XMLDOC_VERSION_PATCH << ", XMLDOC_VERSION "
              << XMLDOC_VERSION << '\n';
}
