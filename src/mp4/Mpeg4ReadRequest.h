#ifndef ZEMB_MP4_MPEG4READREQUEST_H
#define ZEMB_MP4_MPEG4READREQUEST_H

#include <cstdint>

#include "mp4/SampleTable.h"
#include "players/media/ReadRequest.h"

// The request a sync layer hands to an MP4 track reader: how many
// consecutive samples one read should bring, and, filled by the reader, the
// unit it delivered: the row of its first sample with the rows of the
// following ones added in (so size and decDelta are the unit's totals), the
// number of its first sample, and the time-scale units per byte of that
// first sample.
class Mpeg4ReadRequest : public ReadRequest {
public:
    Mpeg4ReadRequest() = default;
    Mpeg4ReadRequest(int32_t type, int32_t requestedSize) : ReadRequest(type, requestedSize) {}

    int32_t getSamplesPerRead() const { return samplesPerRead_; }
    void setSamplesPerRead(int32_t samples) { samplesPerRead_ = samples; }
    SampleRow& getSampleRow() { return sampleRow_; }
    const SampleRow& getSampleRow() const { return sampleRow_; }
    void setSampleRow(const SampleRow& row) { sampleRow_ = row; }
    int32_t getSampleIndex() const { return sampleIndex_; }
    void setSampleIndex(int32_t index) { sampleIndex_ = index; }
    double getTimePerByte() const { return timePerByte_; }
    void setTimePerByte(double timePerByte) { timePerByte_ = timePerByte; }

private:
    int32_t samplesPerRead_ = 1;
    SampleRow sampleRow_;
    int32_t sampleIndex_ = 0;
    double timePerByte_ = 0.0;
};

#endif
