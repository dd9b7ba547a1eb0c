// SPDX-License-Identifier: MIT
#include "xml/xml.hpp"

namespace XML {

namespace {

// Function-local so that it exists before any caller, including callers from
// other translation units' static initialisers.
const std::string& emptyString() noexcept
{
    static const std::string empty;
    return empty;
}

// Points at the list's own item, so no ownership moves; null when no name matches. Of several
// equal names the first in list order wins.
template <typename List>
const typename List::value_type* findByName(const List& list, const std::string& name) noexcept
{
    for (const auto& item : list)
        if (item->getName() == name)
            return &item;
    return nullptr;
}

} // namespace

// A missing attribute and one with an empty value give the same result.
const std::string& Element::getAttribute(const std::string& name) const noexcept
{
    const auto* found = findByName(attributes, name);
    return found ? (*found)->getValue() : emptyString();
}

const std::string& Element::getChildPcdata(const std::string& childName) const noexcept
{
    const auto* found = findByName(children, childName);
    return found ? (*found)->getPcdata() : emptyString();
}

// Only the first child of that name is asked: if two share it and just the second has the
// attribute, the result is still empty.
const std::string& Element::getChildAttribute(const std::string& childName,
                                              const std::string& attributeName) const noexcept
{
    const auto* found = findByName(children, childName);
    return found ? (*found)->getAttribute(attributeName) : emptyString();
}

} // namespace XML
