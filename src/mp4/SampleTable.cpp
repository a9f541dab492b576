#include "mp4/SampleTable.h"

#include <string>

#include "mp4/Mpeg4Exception.h"

SampleTable::~SampleTable() = default;

ChunkRow* SampleTable::getChunkRow(int32_t row) const {
    if (chunkRows_.empty()) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                             "SampleTable::getChunkRow() chunkTable is empty ");
    }
    if (row < 0 || row >= getChunkCount()) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                             "SampleTable::getChunkRow() rowNumber: " + std::to_string(row) +
                                 " is out of range: 0 to " + std::to_string(getChunkCount()));
    }
    return chunkRows_[static_cast<size_t>(row)].get();
}
