/*
 * Replaces the extra format bytes held; null leaves none, whatever the size.
 */
#include "players/media/AudioFormat.h"

void AudioFormat::setExtraBytes(const unsigned char* bytes, uint16_t size) {
    if (bytes == nullptr) size = 0;
    extraBytes_.assign(bytes, bytes + size);
}
