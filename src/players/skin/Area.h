#ifndef ZEMB_PLAYERS_SKIN_AREA_H
#define ZEMB_PLAYERS_SKIN_AREA_H

#include <cstdint>
#include <string>

class Bitmap;
class ObjectRegistry;
class PixelBuffer;
class SkinReader;

// A rectangle of a named bitmap that draws itself into a pixel buffer, by
// copying, or by blending when the bitmap carries (premultiplied) alpha.
// The bitmap is looked up by name at each drawing, so an area may be read
// before its bitmap exists.
class Area {
public:
    Area() = default;

    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    int32_t getDx() const { return dx_; }
    int32_t getDy() const { return dy_; }
    void setX(int32_t x) { x_ = x; }
    void setY(int32_t y) { y_ = y; }
    void setDx(int32_t dx) { dx_ = dx; }
    void setDy(int32_t dy) { dy_ = dy; }
    std::string getBitmapName() const { return bitmapName_; }
    void setBitmapName(const std::string& name) { bitmapName_ = name; }

    // Reads "x", "y", "dx", "dy", "alpha" and "bitmap" up to the element's
    // closing tag.
    bool parse(SkinReader* reader);

    // Looks the bitmap up in the registry and draws it with drawBitmap.
    bool draw(PixelBuffer* target, int32_t x, int32_t y, const ObjectRegistry* registry) const;
    // Puts the area's rectangle of the bitmap at (x, y) of the target,
    // clipped to the target and to the bitmap; true when something was drawn.
    bool drawBitmap(PixelBuffer* target, int32_t x, int32_t y, const Bitmap* bitmap) const;

    // Blends width x height premultiplied source pixels over the destination:
    // each byte becomes min(255, s + d - ((d * (a + 1)) >> 8)), a being the
    // source pixel's alpha byte. The skips are the bytes between the end of
    // one row and the start of the next.
    static void alphaBlend(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height,
                           int32_t sourceSkip, int32_t destinationSkip);
    // The same one byte at a time; the reference of the vector form.
    static void alphaBlendPortable(const uint32_t* source, uint32_t* destination, int32_t width,
                                   int32_t height, int32_t sourceSkip, int32_t destinationSkip);

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t dx_ = 0;
    int32_t dy_ = 0;
    // Kept as the description gives it; no drawing reads it.
    int32_t alpha_ = 255;
    std::string bitmapName_;
};

#endif
