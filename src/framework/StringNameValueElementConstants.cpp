/*
 * Rebuilds the child list at initialisation, replacing each named value by a plain text element
 * and carrying other children over unchanged.
 */
#include "framework/StringNameValueElementConstants.h"

#include <memory>
#include <vector>

#include "framework/NameValue.h"
#include "framework/NameValueElement.h"

void StringNameValueElementConstants::init() {
    std::vector<std::unique_ptr<GraphNodePattern>> replacements;
    for (GraphNodePattern* child : getGraphNodes()) {
        auto* value = dynamic_cast<NameValue*>(child);
        if (value == nullptr) {
            removeGraphNode(child);
            // Already detached from the node, so the unique_ptr is its one owner until it is added
            // again.
            replacements.emplace_back(child);
            continue;
        }
        auto element = std::make_unique<StringNameValueElement>();
        element->setName(value->getName());
        element->setValue(value->getValueText());
        replacements.push_back(std::move(element));
        removeGraphNode(child);
        delete child;
    }
    // Every child went through the list, kept ones included, so adding them in this order
    // preserves the original sequence.
    for (auto& replacement : replacements) addGraphNode(replacement.release());
}
