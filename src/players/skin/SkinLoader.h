#ifndef ZEMB_PLAYERS_SKIN_SKINLOADER_H
#define ZEMB_PLAYERS_SKIN_SKINLOADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/skin/SkinReader.h"

class ObjectRegistry;
class PlayerOptionsInterface;
class Skin;
class SkinProperties;

// Turns a skin folder's description "skin.zeml" into a Skin: properties,
// bitmaps (single ones and numbered lists), cursors, frame sequences,
// bitmap fonts and windows, registered in the order the description names
// them, each window initialised as soon as it is read. The description
// starts with <skin> and ends with </skin>; lines after it are not read,
// and tags the loader does not know are passed over (the lines inside such
// an element are read like top-level lines).
//
// When the folder has no readable description but holds "Main.bmp",
// "Controls.bmp" and "Logo.bmp", it is an older skin, whose description
// comes from the reader's lines held in memory.
//
// A load that fails shows every message the reader collected during it in
// the skin error dialog, keeps nothing of what it built and answers null.
// Messages of elements that read anyway (unknown tags in properties, a
// cursor image that does not load) are shown only with a failure. A skin
// beyond its budget (SkinBudget) fails the same way, and so does one whose
// memory runs out while it loads.
//
// GUI thread only: windows are made and the dialog runs there.
class SkinLoader {
public:
    // The message of a load that ran out of memory.
    static const char* const outOfMemory;

    SkinLoader();
    ~SkinLoader();
    SkinLoader(const SkinLoader&) = delete;
    SkinLoader& operator=(const SkinLoader&) = delete;

    // Loads the skin in the folder the options name (getSkinFileName).
    std::unique_ptr<Skin> load(const PlayerOptionsInterface& options);
    // Reads only the first "properties" element of the folder's description,
    // for listing skins; the caller records the folder with setPath. An
    // older skin has empty properties.
    std::unique_ptr<SkinProperties> loadProperties(const std::string& folder);

    // The messages the last call collected.
    std::vector<std::string> getErrors() const { return reader_.getErrors(); }

private:
    // Opens the description, or the memory lines of an older skin; false
    // (with the message collected) when the folder is neither.
    bool openDescription(const std::string& folder, const std::string& failure, bool* older);
    bool startsWithSkinTag();
    bool readElements(Skin& skin, const PlayerOptionsInterface& options, const std::string& folder);
    bool readElement(Skin& skin, const PlayerOptionsInterface& options, const std::string& folder);
    bool readBitmap(ObjectRegistry& registry, const PlayerOptionsInterface& options);
    bool readWindow(ObjectRegistry& registry);
    bool readBitmapList(ObjectRegistry& registry, const std::string& folder);
    // False only when the member goes beyond the skin's budget.
    bool loadListMember(ObjectRegistry& registry, const std::string& file, const std::string& name);
    static bool isOlderSkin(const std::string& folder);
    void showErrors();

    SkinReader reader_;
    // The range of the last bitmap list, which a list without its own range
    // takes over; empty before the first one.
    int32_t listFirst_ = 1;
    int32_t listLast_ = 0;
};

#endif
