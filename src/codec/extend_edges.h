// Border extension of reference planes: the picture's outermost samples are
// repeated into the border, so motion compensation may read up to the
// border's width outside the picture without clipping coordinates.
#pragma once

#include <cstdint>

// Extends a plane whose first picture sample is at plane: width and height
// are first raised to multiples of edge (the last decoded macroblock row and
// column are what gets repeated); then each row's first and last sample fill
// edge samples to the left and right, and the first and last row, with
// those extensions, fill the edge rows above and below. The plane must have
// edge rows and columns of border around the raised size (stride at least
// raised width + 2 * edge).
void extend_edges(uint8_t* plane, int32_t width, int32_t height, int32_t stride, int32_t edge);
