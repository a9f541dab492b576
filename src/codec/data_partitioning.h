// Data-partitioned video packets of I and P pictures: the macroblock headers
// (and DC values or vectors) of the whole packet first, up to a marker, then
// the rest of the headers, then the blocks.
#pragma once

struct decoder_instance;

// Decode one packet from the current macroblock on. They return false for a
// damaged packet (bad code, vector out of range, more than 2560 macroblocks,
// a partition that runs past the picture); what the packet decoded so far
// stays in frame 2.
bool decode_partitioned_i_packet(decoder_instance* inst);
bool decode_partitioned_p_packet(decoder_instance* inst);
