#ifndef ZEMB_PLAYERS_SKIN_UICURSOR_H
#define ZEMB_PLAYERS_SKIN_UICURSOR_H

#include <memory>
#include <string>

class PlayerOptionsInterface;
class QCursor;
class SkinReader;

// A named pointer cursor of the skin description ("cursor" element). Its
// "file" line names a BMP or PNG image of the skin folder, which becomes a
// pointer shape (at most 256 pixels a side) with its hot spot at the
// top-left corner; alpha, when the image has it, gives the shape's outline.
class UICursor {
public:
    UICursor();
    ~UICursor();
    UICursor(const UICursor&) = delete;
    UICursor& operator=(const UICursor&) = delete;

    // Reads the element up to "/cursor". Unknown tags and an image that does
    // not load are reported and reading goes on; only the end of the text
    // fails.
    bool parse(SkinReader* reader, const PlayerOptionsInterface* options);

    std::string getName() const { return name_; }
    // The pointer shape, or null when none was made. Making one needs the
    // GUI application.
    const QCursor* getCursor() const { return cursor_.get(); }

private:
    void load(const std::string& path);

    std::unique_ptr<QCursor> cursor_;
    std::string name_;
};

#endif
