// A skin folder written by a test (description and images) and loaded
// through the skin loader, with every skin error dialog recorded as the
// lines it listed. Also small builders of description elements.
#ifndef ZEMB_TESTS_SKIN_WRITTENSKIN_H
#define ZEMB_TESTS_SKIN_WRITTENSKIN_H

#include <QDialog>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

#include "ImageWriters.h"
#include "SkinTestSupport.h"
#include "TempFolder.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"

namespace skin_test {

inline std::vector<std::string> dialogLines(const QDialog& dialog) {
    const QListWidget* list = dialog.findChild<QListWidget*>("errorsEdit");
    std::vector<std::string> lines;
    for (int i = 0; list != nullptr && i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

class WrittenSkin {
public:
    WrittenSkin() {
        qtTestApplication();
        recorder.onExec = [this](QDialog& dialog) { dialogs.push_back(dialogLines(dialog)); };
    }

    // A plain BMP of one colour (0xRRGGBB), drawn by copying and opaque to
    // the pointer.
    void bmp(const std::string& file, int width, int height, uint32_t colour = 0x406080) {
        BmpWriter writer;
        writer.width = width;
        writer.height = height;
        writer.pixel = [colour](int, int) {
            return std::vector<uint8_t>{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
        };
        folder.write(file, writer.bytes());
    }

    // A PNG with alpha, every pixel 0xAARRGGBB.
    void png(const std::string& file, int width, int height, uint32_t argb) {
        std::string rows;
        for (int i = 0; i < width * height; ++i) rows += {char(argb >> 16), char(argb >> 8), char(argb), char(argb >> 24)};
        folder.write(file, pngBytes(width, height, 6, 8, rows));
    }

    void describe(const std::string& text) { folder.write("skin.zeml", text); }

    std::unique_ptr<Skin> load() { return loader.load(SkinFolder(folder.path())); }

    // The lines of the last dialog shown, or nothing.
    std::vector<std::string> lastDialog() const { return dialogs.empty() ? std::vector<std::string>() : dialogs.back(); }

    TempFolder folder;
    ModalDialogRecorder recorder;
    SkinLoader loader;
    std::vector<std::vector<std::string>> dialogs;
};

inline std::string num(int64_t v) {
    return std::to_string(v);
}

inline std::string point(const std::string& tag, int x, int y) {
    return "<" + tag + ">\n<x>" + num(x) + "</x>\n<y>" + num(y) + "</y>\n</" + tag + ">\n";
}

inline std::string area(const std::string& tag, int x, int y, int dx, int dy, const std::string& bitmap) {
    return "<" + tag + ">\n<x>" + num(x) + "</x>\n<y>" + num(y) + "</y>\n<dx>" + num(dx) + "</dx>\n<dy>" + num(dy) +
           "</dy>\n<bitmap>" + bitmap + "</bitmap>\n</" + tag + ">\n";
}

inline std::string bitmapElement(const std::string& name, const std::string& file) {
    return "<bitmap>\n<name>" + name + "</name>\n<file>" + file + "</file>\n</bitmap>\n";
}

inline std::string widgetProperties(const std::string& name, int x, int y, int dx, int dy) {
    return "<properties>\n<name>" + name + "</name>\n<x>" + num(x) + "</x>\n<y>" + num(y) + "</y>\n<dx>" + num(dx) +
           "</dx>\n<dy>" + num(dy) + "</dy>\n</properties>\n";
}

}  // namespace skin_test

#endif
