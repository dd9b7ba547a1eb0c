// SPDX-License-Identifier: MIT
// Writes one generated document to a file and prints its text bytes, for
// measurements that need the document on disk (peak memory, the tool).
#include "documents.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    bench::Shape shape;
    if (argc != 4 || !bench::shapeFromName(argv[1], shape)) {
        std::cerr << "usage: make_document records|attributes|text MEGABYTES FILE\n";
        return 1;
    }
    const bench::Document document = bench::generate(shape, std::strtoul(argv[2], nullptr, 10));
    std::ofstream file(argv[3], std::ios::binary);
    file.write(document.xml.data(), static_cast<std::streamsize>(document.xml.size()));
    file.close();
    if (!file) {
        std::cerr << "make_document: cannot write " << argv[3] << '\n';
        return 1;
    }
    std::cout << document.xml.size() << ' ' << document.textBytes << '\n';
    return 0;
}
