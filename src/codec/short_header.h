// Short-header pictures (H.263 baseline inside the MPEG-4 decoder): the
// group-of-blocks layer and the macroblocks of I and P pictures, with the
// 8-bit intra DC, the short-header coefficient codes and H.263 quantisation
// of the block layer.
#pragma once

#include <cstdint>

struct decoder_instance;

// One GOB (number gob_number): its header when one is there (GOBs after the
// first), which makes the macroblocks before it unavailable for prediction,
// its macroblocks, and the stuffing before the next GOB header. Returns
// whether the GOB had a header.
bool gob_layer(decoder_instance* inst);

// One short-header macroblock at the current position. Reports 1 with the
// macroblock decoded, shown and the position advanced; 0 for macroblock
// stuffing, an invalid code or vector, which leaves the position alone.
int sh_macroblock(decoder_instance* inst);

// The GOBs of a short-header picture.
void short_header_gobs(decoder_instance* inst);
