/*
 * Keeps the payload bytes left over as one raw field.
 */
#include "mp4/MediaDataAtom.h"

void FreeSpaceAtom::addFields() { addBytes("freeSpace", getRemainingBytes()); }

void UnknownAtom::addFields() { addBytes("unknown", getRemainingBytes()); }
