#include "players/media/AviAudioVideoChunkSplitter.h"

#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/ReadRequest.h"
#include "tools/ZembLock.h"

AviAudioVideoChunkSplitter::AviAudioVideoChunkSplitter() { setClassType("AviAudioVideoChunkSplitter"); }

AviAudioVideoChunkSplitter::AviAudioVideoChunkSplitter(Filter* inputFilter) : AviAudioVideoChunkSplitter() {
    setInputFilter(inputFilter);
}

AviAudioVideoChunkSplitter::~AviAudioVideoChunkSplitter() { reset(); }

void AviAudioVideoChunkSplitter::read(ReadRequest& request) {
    if (request.getType() == AVI_AUDIO_CHUNK) {
        readAudio(request);
    } else if (request.getType() == AVI_VIDEO_CHUNK) {
        readVideo(request);
    }
}

void AviAudioVideoChunkSplitter::readAudio(ReadRequest& request) { readKind(request, Kind::Audio); }

void AviAudioVideoChunkSplitter::readVideo(ReadRequest& request) { readKind(request, Kind::Video); }

void AviAudioVideoChunkSplitter::readKind(ReadRequest& request, Kind wanted) {
    ZembLock hold(&lock_);
    std::deque<Chunk*>& queue = wanted == Kind::Audio ? audioQueue_ : videoQueue_;
    Chunk* chunk = nullptr;
    if (!queue.empty()) {
        chunk = queue.front();
        queue.pop_front();
    } else {
        try {
            chunk = pullUntil(wanted);
        } catch (const ZembException&) {
            throw;
        } catch (...) {
            throw ExecutionException(wanted == Kind::Audio ? "AviAudioVideoChunkSplitter::readAudio unknown exception"
                                                           : "AviAudioVideoChunkSplitter::readVideo unknown exception");
        }
    }
    request.setChunk(chunk);
    request.setReturnedSize(chunk != nullptr ? 1 : 0);
}

Chunk* AviAudioVideoChunkSplitter::pullUntil(Kind wanted) {
    Filter* input = getInputFilter();
    if (input == nullptr || inputEnded_) return nullptr;
    for (;;) {
        ReadRequest pull(CHUNK, 1);
        input->read(pull);
        Chunk* chunk = pull.getChunk();
        if (pull.getReturnedSize() <= 0 || chunk == nullptr) {
            releaseChunk(chunk, getPool());
            inputEnded_ = true;
            return nullptr;
        }
        const Kind kind = kindOf(chunk);
        if (kind == wanted) return chunk;
        if (kind == Kind::Audio && audioConsumer_) {
            audioQueue_.push_back(chunk);
        } else if (kind == Kind::Video && videoConsumer_) {
            videoQueue_.push_back(chunk);
        } else {
            releaseChunk(chunk, getPool());
        }
    }
}

AviAudioVideoChunkSplitter::Kind AviAudioVideoChunkSplitter::kindOf(Chunk* chunk) {
    auto* aviChunk = dynamic_cast<AVIChunk*>(chunk);
    if (aviChunk == nullptr) return Kind::Neither;
    const std::string type = aviChunk->getType();
    if (type == AVIChunk::audioChunk) return Kind::Audio;
    if (type == AVIChunk::videoChunk) return Kind::Video;
    return Kind::Neither;
}

void AviAudioVideoChunkSplitter::releaseAll(std::deque<Chunk*>& queue) {
    while (!queue.empty()) {
        Chunk* chunk = queue.front();
        queue.pop_front();
        releaseChunk(chunk, getPool());
    }
}

void AviAudioVideoChunkSplitter::reset() {
    ZembLock hold(&lock_);
    inputEnded_ = false;
    releaseAll(videoQueue_);
    releaseAll(audioQueue_);
}

void AviAudioVideoChunkSplitter::setAudioConsumer(bool present) {
    ZembLock hold(&lock_);
    audioConsumer_ = present;
    if (!present) releaseAll(audioQueue_);
}

void AviAudioVideoChunkSplitter::setVideoConsumer(bool present) {
    ZembLock hold(&lock_);
    videoConsumer_ = present;
    if (!present) releaseAll(videoQueue_);
}

size_t AviAudioVideoChunkSplitter::getQueuedAudioCount() {
    ZembLock hold(&lock_);
    return audioQueue_.size();
}

size_t AviAudioVideoChunkSplitter::getQueuedVideoCount() {
    ZembLock hold(&lock_);
    return videoQueue_.size();
}
