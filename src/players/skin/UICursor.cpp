/*
 * Reads a named cursor from the skin description and turns its image file into a Qt pointer shape.
 * parse resolves the file name inside the skin's folder and hands the path to load, which leaves
 * cursor_ null whenever a step fails; parse takes that null as the sign to report an error.
 */
#include "players/skin/UICursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "players/skin/Bitmap.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/SkinPath.h"
#include "players/skin/SkinReader.h"

UICursor::UICursor() = default;

// Defined here, where QCursor is complete, because the unique_ptr in the header sees just a
// forward declaration.
UICursor::~UICursor() = default;

bool UICursor::parse(SkinReader* reader, const PlayerOptionsInterface* options) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing cursor object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "file") {
            const std::string folder = options != nullptr ? options->getSkinFileName() : std::string();
            const std::string path = SkinPath::join(folder, reader->getValue());
            // Emptied first, so that a second "file" line that fails does not leave the earlier
            // shape and hide the error.
            cursor_.reset();
            if (!path.empty()) load(path);
            if (cursor_ == nullptr) reader->addError("Couldn't load cursor file! (wrong filename?)");
        } else if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "/cursor") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <cursor>!");
        }
    }
}

namespace {

// X servers make pointer shapes of a few dozen pixels; far larger images are
// no cursor.
constexpr int32_t maxSide = 256;

}  // namespace

void UICursor::load(const std::string& path) {
    // Pixmaps exist only inside a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    // Weighed by the file's header: a larger picture is not even decoded.
    const auto small = [](int32_t width, int32_t height) { return width <= maxSide && height <= maxSide; };
    Bitmap bitmap;
    if (!bitmap.load(path, small)) return;
    const bool alpha = bitmap.getBytesPerPixel() == 4;
    const QImage view(reinterpret_cast<const uchar*>(bitmap.getData()), bitmap.getWidth(), bitmap.getHeight(),
                      bitmap.getWidth() * 4, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // view only borrows the bitmap's memory, which goes at the end of this method; copy gives the
    // pixmap an image with its own.
    const QPixmap pixmap = QPixmap::fromImage(view.copy());
    if (pixmap.isNull()) return;
    cursor_ = std::make_unique<QCursor>(pixmap, 0, 0);
}
