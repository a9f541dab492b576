/*
 * Decodes a PNG file through libpng in two steps that share one zemb_png. zemb_png_open clears the
 * state, checks the signature and reads the header; zemb_png_read then sets up the conversions and
 * fills the image; zemb_png_close releases whatever is left. libpng's errors pass through
 * on_error, which stores the text and jumps back into the running step. The structures stay in the
 * state between the steps, so the read works only after a successful open.
 */
#include "players/skin/PngDecoder.h"

#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* The largest chunk other than image data that a picture may hold. */
enum { chunk_malloc_max = 8 * 1024 * 1024 };

/* The ancillary chunks the reader asks libpng about: transparency and the
 * gamma, which an sRGB chunk implies. Every other one is passed over
 * unread, so its contents cost neither memory nor time. */
static const png_byte used_ancillary_chunks[] = {
    't', 'R', 'N', 'S', '\0',
    'g', 'A', 'M', 'A', '\0',
    's', 'R', 'G', 'B', '\0',
};

/* libpng reports a chunk beyond the limit as a benign error, by default a
 * mere warning after which it reads the whole declared length anyway: such
 * errors end the picture instead. */
static void limit_chunks(png_structp png) {
    png_set_chunk_malloc_max(png, chunk_malloc_max);
    png_set_benign_errors(png, 0);
    /* The blanket rule goes first; the next call then makes the listed chunks exceptions to it. */
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, -1);
    /* Each name takes five bytes with its zero, so the 15 bytes of the table make 3 entries. */
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, used_ancillary_chunks,
                                (int)(sizeof used_ancillary_chunks / 5));
}

/* libpng requires that an error handler does not return, hence the jump. The text is cut to 159
   characters and a zero is put at the end. */
static void on_error(png_structp png, png_const_charp message) {
    struct zemb_png* state = (struct zemb_png*)png_get_error_ptr(png);
    if (state != NULL) {
        strncpy(state->error, message != NULL ? message : "libpng error", sizeof state->error - 1);
        state->error[sizeof state->error - 1] = '\0';
    }
    png_longjmp(png, 1);
}

static void on_warning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void destroy_structures(struct zemb_png* state) {
    if (state->png != NULL) {
        png_structp png = (png_structp)state->png;
        png_infop info = (png_infop)state->info;
        png_destroy_read_struct(&png, info != NULL ? &info : NULL, NULL);
    }
    /* Nulling both makes a later call do nothing, so zemb_png_close can follow a failure that
       already destroyed them. */
    state->png = NULL;
    state->info = NULL;
}

int zemb_png_open(struct zemb_png* state, FILE* file, const struct zemb_png_limits* limits) {
    png_byte signature[8];
    png_structp png;
    png_infop info;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;

    /* Clearing first leaves the pointers null, so zemb_png_close can also follow the early returns
       below. */
    memset(state, 0, sizeof *state);
    state->file = file;
    if (state->file == NULL) {
        strcpy(state->error, "cannot open the file");
        return 1;
    }
    if (fread(signature, 1, sizeof signature, state->file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        strcpy(state->error, "not a PNG file");
        return 1;
    }
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning);
    if (png == NULL) {
        strcpy(state->error, "libpng cannot make its structures");
        return 4;
    }
    state->png = png;
    info = png_create_info_struct(png);
    if (info == NULL) {
        destroy_structures(state);
        strcpy(state->error, "libpng cannot make its structures");
        return 4;
    }
    state->info = info;
    if (setjmp(png_jmpbuf(png))) {
        destroy_structures(state);
        return 2;
    }
    /* A width or height above max_side makes png_read_info fail, which ends in code 2. */
    png_set_user_limits(png, limits->max_side, limits->max_side);
    limit_chunks(png);
    png_init_io(png, state->file);
    /* The eight signature bytes are already taken from the file, so libpng must not expect them
       again. */
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, NULL, NULL, NULL);
    state->width = width;
    state->height = height;
    state->bit_depth = bit_depth;
    state->color_type = color_type;
    return 0;
}

int zemb_png_read(struct zemb_png* state, const struct zemb_png_limits* limits) {
    png_structp png = (png_structp)state->png;
    png_infop info = (png_infop)state->info;
    /* Volatile because rows changes between setjmp and a possible long jump; a plain local would
       then have an indeterminate value. */
    png_bytep* volatile rows = NULL;
    double file_gamma = 0.0;
    png_uint_32 y;

    if (png == NULL || info == NULL) return 1;
    /* The widened product cannot overflow, and the test comes before memory is taken for pixels. */
    if ((uint64_t)state->width * state->height > limits->max_pixels) {
        strcpy(state->error, "PNG picture is larger than accepted");
        return 1;
    }
    /* The jump armed by zemb_png_open belongs to a frame that has returned, so a new one is needed
       before libpng is called again. */
    if (setjmp(png_jmpbuf(png))) {
        free((void*)rows);
        free(state->image);
        state->image = NULL;
        destroy_structures(state);
        return 1;
    }
    /* Palette entries become RGB, small grey samples 8 bits and tRNS an alpha channel; with 16-bit
       samples cut and grey widened below, rows should end as 3 or 4 channels of 8 bits. */
    if (state->color_type == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (state->color_type == PNG_COLOR_TYPE_GRAY && state->bit_depth < 8) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    if (state->bit_depth == 16) png_set_strip_16(png);
    if (state->color_type == PNG_COLOR_TYPE_GRAY || state->color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    /* Only a file that states its gamma is corrected: 0.45455 times 2.2 gives about 1, which
       leaves the samples nearly as they are. */
    if (png_get_gAMA(png, info, &file_gamma)) png_set_gamma(png, 2.2, file_gamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    /* After the update these values describe the converted rows: a width of 100 with 4 channels
       must give 400 bytes. */
    state->row_bytes = png_get_rowbytes(png, info);
    state->channels = png_get_channels(png, info);
    if ((state->channels != 3 && state->channels != 4) ||
        state->row_bytes != (size_t)state->width * (size_t)state->channels) {
        strcpy(state->error, "PNG layout is not 8-bit RGB or RGBA after conversion");
        destroy_structures(state);
        return 1;
    }
    state->image = (unsigned char*)malloc(state->row_bytes * state->height);
    rows = (png_bytep*)malloc(sizeof(png_bytep) * state->height);
    if (state->image == NULL || rows == NULL) {
        free((void*)rows);
        free(state->image);
        state->image = NULL;
        destroy_structures(state);
        strcpy(state->error, "no memory for the PNG picture");
        return 1;
    }
    for (y = 0; y < state->height; ++y) rows[y] = state->image + (size_t)y * state->row_bytes;
    png_read_image(png, rows);
    free((void*)rows);
    /* Null again, so that an error in png_read_end does not free the row table twice. */
    rows = NULL;
    png_read_end(png, NULL);
    return 0;
}

void zemb_png_close(struct zemb_png* state) {
    free(state->image);
    state->image = NULL;
    destroy_structures(state);
    if (state->file != NULL) fclose(state->file);
    state->file = NULL;
}
