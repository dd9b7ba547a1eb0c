// SPDX-License-Identifier: MIT
#include "xml/attribute_value.hpp"

#include "xml/libxml2_diagnostics.hpp"
#include "xml/limits.hpp"
#include "xml/node_text.hpp"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <cstring>
#include <utility>
#include <vector>

namespace XML {

namespace {

// Checked before appending, so a refused value never grows past the bound.
void appendBounded(std::string& value, const xmlChar* content, bool fromEntity, ExpansionBudget& budget)
{
    const char* const piece = text(content);
    const std::size_t length = std::strlen(piece);
    if (length > limits::maxValueBytes - value.size())
        refuseDocument("an attribute value of this document expands entities beyond " +
                       limits::withThousands(limits::maxValueBytes) + " bytes");
    if (fromEntity && length > budget.bytes)
        refuseDocument("attribute values of this document expand entities beyond " +
                       limits::withThousands(limits::maxExpandedBytes) + " bytes");
    if (fromEntity)
        budget.bytes -= length;
    value.append(piece, length);
}

void spendReference(ExpansionBudget& budget)
{
    if (budget.references == 0)
        refuseDocument("attribute values of this document expand more than " +
                       limits::withThousands(limits::maxExpandedReferences) + " entity references");
    --budget.references;
}

} // namespace

std::string attributeValue(const xmlDoc* doc, const xmlNode* first, ExpansionBudget& budget)
{
    if (first == nullptr)
        return {};
    if (first->next == nullptr && first->type == XML_TEXT_NODE)
        return {text(first->content)};
    std::string value;
    // Where each chain being read continues once the entity read from it ends:
    // the attribute's own children at the bottom.
    std::vector<const xmlNode*> resume;
    const xmlNode* current = first;
    while (current != nullptr || !resume.empty()) {
        if (current == nullptr) {
            current = resume.back();
            resume.pop_back();
            continue;
        }
        const bool fromEntity = !resume.empty();
        if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
            appendBounded(value, current->content, fromEntity, budget);
        } else if (current->type == XML_ENTITY_REF_NODE) {
            spendReference(budget);
            // Looked up by name, as libxml2 does; an unknown entity stands for the reference's own content.
            const xmlEntity* const entity = xmlGetDocEntity(doc, current->name);
            if (entity == nullptr) {
                appendBounded(value, current->content, fromEntity, budget);
            } else if (entity->children != nullptr) {
                resume.push_back(current->next);
                current = entity->children;
                continue;
            }
        }
        current = current->next;
    }
    return value;
}

} // namespace XML
