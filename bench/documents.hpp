// SPDX-License-Identifier: MIT
// Generated benchmark documents, so that no large file lives in the repository.
#ifndef XMLDOC_BENCH_DOCUMENTS_HPP
#define XMLDOC_BENCH_DOCUMENTS_HPP

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

enum class Shape {
    records,        // indented small elements, two attributes and a short text each
    attributeHeavy, // 6 to 11 attributes per element, no whitespace, no text
    textHeavy,      // few elements holding large text nodes
};

struct Document {
    std::string xml;
    std::size_t textBytes = 0; // character data inside elements, as libxml2 will deliver it
};

const std::vector<Shape>& allShapes();
const char* shapeName(Shape shape);
/// Answers false when `name` is no shape's name.
bool shapeFromName(const std::string& name, Shape& shape);

/// A well-formed document of at least `megabytes` MiB, the same every time.
Document generate(Shape shape, std::size_t megabytes);

} // namespace bench

#endif
