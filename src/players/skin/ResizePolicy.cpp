/*
 * Loads the stretch areas of a window into one list per edge and answers lookups by edge and
 * index. parse matches each line against the groups table and passes a group to parseGroup, which
 * appends its areas until the group's closing tag. The lookups check the edge code before touching
 * a list. The codes run from 1 to 4 without gaps, so code minus 1 is the slot.
 */
#include "players/skin/ResizePolicy.h"

#include <string>

#include "players/skin/Area.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIObject.h"

ResizePolicy::ResizePolicy() = default;

ResizePolicy::~ResizePolicy() = default;

namespace {

struct Group {
    const char* tag;
    int32_t edge;
};

const Group groups[] = {{"top", ResizeZone::TOP},
                        {"left", ResizeZone::LEFT},
                        {"right", ResizeZone::RIGHT},
                        {"bottom", ResizeZone::BOTTOM}};

bool isEdge(int32_t edge) {
    return edge >= ResizeZone::TOP && edge <= ResizeZone::BOTTOM;
}

const char* endOfFile = "Unexpected end of file while parsing resizePolicy object";

}  // namespace

bool ResizePolicy::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError(endOfFile);
            return false;
        }
        const std::string tag = reader->getTag();
        bool known = tag.empty();
        for (const Group& group : groups) {
            if (tag == group.tag) {
                // The closing tag is built from the opening one, top giving /top. tag is a copy,
                // so it still holds the opening tag after the group has moved the reader on.
                if (!parseGroup(reader, group.edge, "/" + tag)) return false;
                known = true;
            } else if (tag == "/" + std::string(group.tag)) {
                known = true;
            }
        }
        if (tag == "/resizePolicy") return true;
        if (!known) {
            reader->addError("Unexpected tag <" + tag + "> in <resizePolicy>!");
            return false;
        }
    }
}

bool ResizePolicy::parseGroup(SkinReader* reader, int32_t edge, const std::string& closing) {
    for (;;) {
        if (!reader->readLine()) {
            reader->addError(endOfFile);
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == closing) return true;
        // Tags other than area are passed over without an error, so a group that lacks its closing
        // tag reads on into whatever follows.
        if (tag == "area") {
            auto area = std::make_unique<Area>();
            if (!area->parse(reader)) return false;
            edges_[static_cast<size_t>(edge - 1)].push_back(std::move(area));
        }
    }
}

int32_t ResizePolicy::getAreaCount(int32_t edge) const {
    return isEdge(edge) ? static_cast<int32_t>(edges_[static_cast<size_t>(edge - 1)].size()) : 0;
}

Area* ResizePolicy::getArea(int32_t edge, int32_t i) const {
    if (!isEdge(edge) || i < 0 || i >= getAreaCount(edge)) return nullptr;
    return edges_[static_cast<size_t>(edge - 1)][static_cast<size_t>(i)].get();
}
