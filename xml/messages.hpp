// SPDX-License-Identifier: MIT
// Internal to the library; not part of its interface.
#ifndef XMLDOC_XML_MESSAGES_HPP
#define XMLDOC_XML_MESSAGES_HPP

namespace XML {

// The fixed messages that Exception carries.
inline const char* const parsingFailed = "Document parsing failed";
inline const char* const noRootElement = "Document doesn't contain mandatory root Element";

} // namespace XML

#endif
