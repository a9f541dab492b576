#ifndef ZEMB_PLAYERS_SKIN_OBJECTREGISTRY_H
#define ZEMB_PLAYERS_SKIN_OBJECTREGISTRY_H

#include <memory>
#include <string>
#include <vector>

class Bitmap;
class BitmapFont;
class Sequence;
class UICursor;
class UIWindow;

// The store of a loaded skin: it owns every bitmap, cursor, frame sequence,
// bitmap font and window of the skin, in the order the description gives
// them, and finds them by name (exact, case included; the first of equal
// names wins). It destroys them with itself, the windows last. It changes
// only while the skin loads; afterwards its lists are only read, from any
// thread that paints.
class ObjectRegistry {
public:
    ObjectRegistry();
    ~ObjectRegistry();
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    // Each add takes the object over; a null one is ignored.
    void addBitmap(std::unique_ptr<Bitmap> bitmap);
    void addCursor(std::unique_ptr<UICursor> cursor);
    void addWindow(std::unique_ptr<UIWindow> window);
    void addSequence(std::unique_ptr<Sequence> sequence);
    void addBitmapFont(std::unique_ptr<BitmapFont> font);

    // The first object of that name, or null; it stays the registry's.
    Bitmap* findBitmap(const std::string& name) const;
    UICursor* findCursor(const std::string& name) const;
    UIWindow* findWindow(const std::string& name) const;
    Sequence* findSequence(const std::string& name) const;
    BitmapFont* findBitmapFont(const std::string& name) const;

    int getWindowCount() const { return static_cast<int>(windows_.size()); }
    // The window at that index in the order of the description; null for an
    // index outside the list.
    UIWindow* getWindow(int index) const;

private:
    std::vector<std::unique_ptr<Bitmap>> bitmaps_;
    std::vector<std::unique_ptr<UICursor>> cursors_;
    std::vector<std::unique_ptr<UIWindow>> windows_;
    std::vector<std::unique_ptr<Sequence>> sequences_;
    std::vector<std::unique_ptr<BitmapFont>> bitmapFonts_;
};

#endif
