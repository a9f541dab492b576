/*
 * Deals one stream of AVI chunks out to two readers, one for sound and one for pictures. A read
 * first takes a held chunk of its kind; with none held, pullUntil reads the input until one comes
 * and queues or releases what it meets on the way. One lock covers the queues, the flags and the
 * reading of the input, so one reader waits while the other pulls. When the input delivers nothing
 * more, inputEnded_ stops further pulls until reset, but chunks already held are still handed out.
 */
#include "players/media/AviAudioVideoChunkSplitter.h"

#include <string>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/ReadRequest.h"
#include "tools/ZembLock.h"

AviAudioVideoChunkSplitter::AviAudioVideoChunkSplitter() { setClassType("AviAudioVideoChunkSplitter"); }

AviAudioVideoChunkSplitter::AviAudioVideoChunkSplitter(Filter* inputFilter) : AviAudioVideoChunkSplitter() {
    setInputFilter(inputFilter);
}

// Chunks that no reader has fetched are still in the queues and are released here.
AviAudioVideoChunkSplitter::~AviAudioVideoChunkSplitter() { reset(); }

// A request of any other type comes back as it was, with neither chunk nor returned size set.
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
    // Held across the input read too, since both readers share that input. pullUntil, enqueue and
    // releaseAll take no lock themselves and rely on their caller holding it.
    ZembLock hold(&lock_);
    HeldChunkQueue& queue = wanted == Kind::Audio ? audioQueue_ : videoQueue_;
    Chunk* chunk = nullptr;
    try {
        // Held chunks lie earlier in the file than anything still to be pulled, so taking them
        // first keeps each kind in file order.
        if (!queue.empty()) {
            chunk = queue.pop(getPool());
            // An empty queue means its reader has caught up, so the next time the limit is hit it
            // is logged again.
            if (queue.empty()) (wanted == Kind::Audio ? audioLimitReported_ : videoLimitReported_) = false;
        } else {
            chunk = pullUntil(wanted);
        }
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException(wanted == Kind::Audio ? "AviAudioVideoChunkSplitter::readAudio unknown exception"
                                                       : "AviAudioVideoChunkSplitter::readVideo unknown exception");
    }
    request.setChunk(chunk);
    // The returned size counts chunks, not bytes: 1, or 0 at the end of the input.
    request.setReturnedSize(chunk != nullptr ? 1 : 0);
}

Chunk* AviAudioVideoChunkSplitter::pullUntil(Kind wanted) {
    Filter* input = getInputFilter();
    if (input == nullptr || inputEnded_) return nullptr;
    for (;;) {
        ReadRequest pull(CHUNK, 1);
        input->read(pull);
        Chunk* chunk = pull.getChunk();
        // The end is remembered for both readers, so neither reads the input again before reset.
        if (pull.getReturnedSize() <= 0 || chunk == nullptr) {
            releaseChunk(chunk, getPool());
            inputEnded_ = true;
            return nullptr;
        }
        const Kind kind = kindOf(chunk);
        // Handed over directly, past the queue, which is empty whenever readKind gets here. If
        // pictures are wanted and the input gives sound, sound, picture, the two sound chunks are
        // queued and the picture is returned; the next two sound reads then need no input.
        if (kind == wanted) return chunk;
        // Without a consumer nobody would empty the queue, so such chunks are released below, as
        // are those of neither kind. The casts hold because kindOf names a kind only for an
        // AVIChunk.
        if (kind == Kind::Audio && audioConsumer_) {
            enqueue(audioQueue_, static_cast<AVIChunk*>(chunk), kind);
        } else if (kind == Kind::Video && videoConsumer_) {
            enqueue(videoQueue_, static_cast<AVIChunk*>(chunk), kind);
        } else {
            releaseChunk(chunk, getPool());
        }
    }
}

void AviAudioVideoChunkSplitter::enqueue(HeldChunkQueue& queue, AVIChunk* chunk, Kind kind) {
    // A push that answers false has met the queue's limits. That is logged once and then kept
    // quiet until the queue is emptied by its reader or by releaseAll, as otherwise every further
    // chunk would write a line.
    if (queue.push(chunk, getPool())) return;
    bool& reported = kind == Kind::Audio ? audioLimitReported_ : videoLimitReported_;
    if (reported) return;
    reported = true;
    // Each queue fills only while the other consumer reads ahead; the kind
    // emptied is the one whose consumer lags.
    const std::string limits = std::to_string(queue.getChunkLimit()) + " chunks or " +
                               std::to_string(queue.getByteLimit()) + " bytes";
    writeProcessLog(kind == Kind::Audio
                        ? "AviAudioVideoChunkSplitter: the sound lies further from its pictures in the file than " +
                              limits + " of it; the sound beyond is dropped until its reader catches up"
                        : "AviAudioVideoChunkSplitter: the pictures lie further from their sound in the file than " +
                              limits + " of them; the pictures beyond are left empty until their reader catches up");
}

// A chunk that is not an AVIChunk, or whose type is neither sound nor picture, is Neither and so
// never reaches a reader.
AviAudioVideoChunkSplitter::Kind AviAudioVideoChunkSplitter::kindOf(Chunk* chunk) {
    auto* aviChunk = dynamic_cast<AVIChunk*>(chunk);
    if (aviChunk == nullptr) return Kind::Neither;
    const std::string type = aviChunk->getType();
    if (type == AVIChunk::audioChunk) return Kind::Audio;
    if (type == AVIChunk::videoChunk) return Kind::Video;
    return Kind::Neither;
}

void AviAudioVideoChunkSplitter::releaseAll(HeldChunkQueue& queue) {
    queue.clear(getPool());
    (&queue == &audioQueue_ ? audioLimitReported_ : videoLimitReported_) = false;
}

// Allows pulling again after the end was seen. The input's position, the consumer settings and the
// queue limits are not changed here.
void AviAudioVideoChunkSplitter::reset() {
    ZembLock hold(&lock_);
    inputEnded_ = false;
    releaseAll(videoQueue_);
    releaseAll(audioQueue_);
}

// Taking the consumer away drops its held chunks at once. Announcing one affects only chunks
// pulled from then on; those released earlier do not come back.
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

int64_t AviAudioVideoChunkSplitter::getQueuedAudioBytes() {
    ZembLock hold(&lock_);
    return audioQueue_.bytes();
}

int64_t AviAudioVideoChunkSplitter::getQueuedVideoBytes() {
    ZembLock hold(&lock_);
    return videoQueue_.bytes();
}

int64_t AviAudioVideoChunkSplitter::getDroppedAudioCount() {
    ZembLock hold(&lock_);
    return audioQueue_.dropped();
}

int64_t AviAudioVideoChunkSplitter::getDroppedVideoCount() {
    ZembLock hold(&lock_);
    return videoQueue_.dropped();
}

// The limits apply to each queue on its own, so both together can hold up to twice as much.
void AviAudioVideoChunkSplitter::setQueueLimits(int64_t bytes, size_t chunks) {
    ZembLock hold(&lock_);
    audioQueue_.setLimits(bytes, chunks);
    videoQueue_.setLimits(bytes, chunks);
}
