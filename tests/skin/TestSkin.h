// A skin made inside a test: bitmaps from pixel functions (BMP without
// alpha, drawn by copying; PNG with alpha, drawn by blending), bitmap fonts
// and windows from description text, all kept in one registry the way the
// loader keeps them. Also the comparison of composed pixels with the golden
// images under tests/skin/golden.
#ifndef ZEMB_TESTS_SKIN_TESTSKIN_H
#define ZEMB_TESTS_SKIN_TESTSKIN_H

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageWriters.h"
#include "TempFolder.h"
#include "support/QtTestApplication.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

namespace skin_test {

using PixelFunction = std::function<uint32_t(int x, int y)>;

class TestSkin {
public:
    TestSkin() { qtTestApplication(); }

    // A bitmap without alpha whose pixel (x, y) is colour(x, y) & 0xFFFFFF.
    Bitmap* addBitmap(const std::string& name, int width, int height, const PixelFunction& colour) {
        BmpWriter bmp;
        bmp.width = width;
        bmp.height = height;
        bmp.bits = 24;
        bmp.pixel = [&colour](int x, int y) {
            const uint32_t c = colour(x, y);
            return std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        };
        return add(name, folder.write(name + ".bmp", bmp.bytes()));
    }

    // A bitmap with alpha: colour(x, y) is 0xAARRGGBB, not premultiplied.
    Bitmap* addAlphaBitmap(const std::string& name, int width, int height, const PixelFunction& colour) {
        std::string rows;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t c = colour(x, y);
                rows += {char(c >> 16), char(c >> 8), char(c), char(c >> 24)};
            }
        }
        return add(name, folder.write(name + ".png", pngBytes(width, height, 6, 8, rows)));
    }

    BitmapFont* addFont(const std::string& element) {
        auto font = std::make_unique<BitmapFont>();
        SkinReader reader;
        openOn(reader, element);
        EXPECT_TRUE(font->parse(&reader)) << element;
        BitmapFont* kept = font.get();
        registry.addBitmapFont(std::move(font));
        return kept;
    }

    // Reads a "window" element, registers and initialises the window; null,
    // with the errors kept, when it does not read.
    UIWindow* addWindow(const std::string& element) {
        auto window = std::make_unique<UIWindow>(nullptr, "Zemb Player", Qt::WindowFlags());
        SkinReader reader;
        openOn(reader, element);
        const bool read = window->parse(&reader);
        errors = reader.getErrors();
        if (!read) return nullptr;
        UIWindow* kept = window.get();
        registry.addWindow(std::move(window));
        kept->initialize(&registry);
        return kept;
    }

    // Opens the reader on the text and stands it on the first line with a tag.
    void openOn(SkinReader& reader, const std::string& text) {
        folder.write("skin.zeml", text);
        ASSERT_TRUE(reader.open(folder.path()));
        while (reader.readLine() && reader.getTag().empty()) {
        }
    }

    TempFolder folder;
    ObjectRegistry registry;
    std::vector<std::string> errors;

private:
    Bitmap* add(const std::string& name, const std::string& path) {
        auto bitmap = std::make_unique<Bitmap>();
        EXPECT_TRUE(bitmap->load(path)) << path << ": " << bitmap->getLoadError();
        bitmap->setName(name);
        Bitmap* kept = bitmap.get();
        registry.addBitmap(std::move(bitmap));
        return kept;
    }
};

// An element text from lines, one per entry.
inline std::string lines(std::initializer_list<std::string> list) {
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}

// Compares the colour bytes (blue, green, red) of every composed pixel with
// the golden image tests/skin/golden/<name>.png; the alpha byte is not
// compared, since the screen shows the window's pixels without it.
//
// To remake the golden images, run the skin tests with ZEMB_REMAKE_GOLDEN=1
// in the environment (each test then writes its image instead of comparing)
// and look at every changed image before committing it. A failing
// comparison writes what was drawn to <build>/skin-golden-actual/<name>.png.
inline void expectGolden(const std::string& name, const UIWindow& window) {
    const int width = window.getSize()->getX();
    const int height = window.getSize()->getY();
    QImage drawn(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            drawn.setPixel(x, y, 0xFF000000u | window.getPixels()[size_t(y) * width + x]);
        }
    }
    const std::string golden = std::string(ZEMB_SOURCE_DIR) + "/tests/skin/golden/" + name + ".png";
    const char* remake = std::getenv("ZEMB_REMAKE_GOLDEN");
    if (remake != nullptr && std::string(remake) == "1") {
        QDir().mkpath(QString::fromStdString(std::string(ZEMB_SOURCE_DIR) + "/tests/skin/golden"));
        ASSERT_TRUE(drawn.save(QString::fromStdString(golden), "PNG")) << golden;
        return;
    }
    const QImage expected = QImage(QString::fromStdString(golden)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << golden << " is missing; run with ZEMB_REMAKE_GOLDEN=1 to make it";
    int differing = 0;
    std::string first;
    if (expected.size() == drawn.size()) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((expected.pixel(x, y) & 0xFFFFFF) == (drawn.pixel(x, y) & 0xFFFFFF)) continue;
                if (differing++ == 0) first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    if (expected.size() != drawn.size() || differing != 0) {
        const std::string actual = std::string(ZEMB_BINARY_DIR) + "/skin-golden-actual";
        QDir().mkpath(QString::fromStdString(actual));
        drawn.save(QString::fromStdString(actual + "/" + name + ".png"), "PNG");
        ADD_FAILURE() << name << ": " << differing << " pixels differ, " << first << "; size " << width << "x"
                      << height << " against " << expected.width() << "x" << expected.height()
                      << "; drawn image in " << actual;
    }
}

}  // namespace skin_test

#endif
