// SPDX-License-Identifier: MIT
// xmldump's limit: libxml2's tree listed directly, one write(2) per line.
#include "libxml2_listing.hpp"

#include <libxml/parser.h>

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: baseline_dump FILE\n";
        return 1;
    }
    const xmlDocPtr doc = xmlParseFile(argv[1]);
    const bool listed = bench::listLibxml2Tree(doc, argv[1], STDOUT_FILENO);
    xmlFreeDoc(doc);
    return listed ? 0 : 2;
}
