#ifndef ZEMB_PLAYERS_SKIN_PNGDECODER_H
#define ZEMB_PLAYERS_SKIN_PNGDECODER_H

/* The libpng side of PNGReader, in C: libpng reports errors by a long jump,
 * which must land in a frame without C++ objects. Every call arms its own
 * jump and answers a code; nothing here jumps back into C++. */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct zemb_png {
    FILE* file;
    void* png;  /* png_structp */
    void* info; /* png_infop */
    uint32_t width;
    uint32_t height;
    int bit_depth;
    int color_type;
    int channels;
    size_t row_bytes;
    unsigned char* image; /* height rows of row_bytes, malloc'ed */
    char error[160];
};

/* Limits the decoder enforces: widest and highest image and most pixels. */
struct zemb_png_limits {
    uint32_t max_side;
    uint64_t max_pixels;
};

/* Reads the signature and the header of a file opened for reading, which
 * the state takes over (zemb_png_close closes it, also after a failure).
 * 0 success; 1 the file is no PNG; 2 libpng failed on the header (error
 * holds its text); 4 libpng cannot make its structures. */
int zemb_png_open(struct zemb_png* state, FILE* file, const struct zemb_png_limits* limits);
/* Reads the image as 8-bit RGB or RGBA rows; 0 success, else error holds why. */
int zemb_png_read(struct zemb_png* state, const struct zemb_png_limits* limits);
/* Frees the image and the libpng structures and closes the file. */
void zemb_png_close(struct zemb_png* state);

#ifdef __cplusplus
}
#endif

#endif
