/*
 * Keeps the objects of a skin in one list per type, filled through append and searched through
 * find. Both templates share one rule: no list holds a null pointer, so a search can read each
 * name unchecked. Objects are held by pointer, so those handed out stay valid while a list grows,
 * until the registry is destroyed.
 */
#include "players/skin/ObjectRegistry.h"

#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Sequence.h"
#include "players/skin/UICursor.h"
#include "players/skin/UIWindow.h"

namespace {

template <class T>
void append(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> object) {
    // Dropping null here is what lets find dereference each entry. Equal names are not rejected.
    if (object != nullptr) list.push_back(std::move(object));
}

template <class T>
T* find(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
    // Scans from the front, so with two windows of one name the second is reached only through
    // getWindow.
    for (const auto& object : list) {
        if (object->getName() == name) return object.get();
    }
    return nullptr;
}

}  // namespace

ObjectRegistry::ObjectRegistry() = default;

ObjectRegistry::~ObjectRegistry() {
    // Window painting looks bitmaps and fonts up, so the windows go last.
    bitmaps_.clear();
    cursors_.clear();
    sequences_.clear();
    bitmapFonts_.clear();
    windows_.clear();
}

void ObjectRegistry::addBitmap(std::unique_ptr<Bitmap> bitmap) {
    append(bitmaps_, std::move(bitmap));
}

void ObjectRegistry::addCursor(std::unique_ptr<UICursor> cursor) {
    append(cursors_, std::move(cursor));
}

void ObjectRegistry::addWindow(std::unique_ptr<UIWindow> window) {
    append(windows_, std::move(window));
}

void ObjectRegistry::addSequence(std::unique_ptr<Sequence> sequence) {
    append(sequences_, std::move(sequence));
}

void ObjectRegistry::addBitmapFont(std::unique_ptr<BitmapFont> font) {
    append(bitmapFonts_, std::move(font));
}

Bitmap* ObjectRegistry::findBitmap(const std::string& name) const {
    return find(bitmaps_, name);
}

UICursor* ObjectRegistry::findCursor(const std::string& name) const {
    return find(cursors_, name);
}

UIWindow* ObjectRegistry::findWindow(const std::string& name) const {
    return find(windows_, name);
}

Sequence* ObjectRegistry::findSequence(const std::string& name) const {
    return find(sequences_, name);
}

BitmapFont* ObjectRegistry::findBitmapFont(const std::string& name) const {
    return find(bitmapFonts_, name);
}

UIWindow* ObjectRegistry::getWindow(int index) const {
    // With three windows, 0 to 2 answer a window, while -1 and 3 answer null.
    if (index < 0 || static_cast<size_t>(index) >= windows_.size()) return nullptr;
    return windows_[static_cast<size_t>(index)].get();
}
