/*
 * Opens a movie in stages, model first, then sound, then pictures, and joins the decoders,
 * renderers and play thread into one running chain. Lost sound leaves a silent movie with a note,
 * while a movie without pictures is refused and all that was opened for it is closed again. The
 * two flags hasVideo_ and hasAudio_ carry the state: they are set once a chain is complete, they
 * decide whether a movie counts as open, and hasAudio_ also steers the choice of clock. View
 * information has to be applied before the first open. Play, trick play and seek reposition model,
 * decoders and clock, but leave pausing before and starting after to the caller.
 */
#include "players/media/PlaybackFacade.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "framework/EventSupport.h"
#include "framework/GnpReference.h"
#include "framework/ObjectPool.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AudioDecoderContextInterface.h"
#include "players/media/AudioFormat.h"
#include "players/media/AudioRenderContextInterface.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaException.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PictureGeometry.h"
#include "players/media/PlaybackThreadInterface.h"
#include "players/media/SoundKind.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContextInterface.h"
#include "players/media/ViewInfo.h"
#include "players/media/linux/NoSoundNotice.h"

namespace {

// MediaModelContextInterface::getMode
constexpr int32_t normalPlayMode = 1;
constexpr int32_t trickPlayMode = 2;

// Both low bits of a format's render flags: the renderer paints through a
// colour key.
constexpr int32_t colorKeyFlags = 3;

// The reason given when the open fails without an exception and no step left words in
// openFailure_, for example when the model counts no video format.
const char* const noVideoStream = "the file holds no video stream that the player can read";

// CONTROL_TO_VIEW_USER_MESSAGE: the view shows its payload in a box.
constexpr int32_t userMessageEventId = 1000033;

// Why the sound renderer refused the decoder's output, in the user's words:
// a rate no device plays comes from the movie's header; anything else from
// the computer's sound output, which the log names.
std::string soundRefusal(const AudioFormat& output) {
    // The rate is tested first because it is a property of the movie: no other computer would
    // help, so the user should not be sent looking at the sound output.
    if (!output.hasPlayableRate()) {
        return "its sound header gives a rate of " + std::to_string(output.getSamplesPerSecond()) +
               " samples a second, which no sound device plays";
    }
    return "the sound cannot be played on this computer: its sound output could not be opened";
}

// The reason the user is told why the movie cannot be opened: the words of
// a refusal, said where the failure was found (UserReason), line breaks as
// blanks. Any other failure is the program's own account: the log keeps it
// whole, and the user hears what it means to them.
std::string reasonForUser(const std::exception& e) {
    // A cast across to UserReason: it succeeds when the thrown object is of both types, and gives
    // null for any other exception, which then takes the general path below.
    if (const auto* told = dynamic_cast<const UserReason*>(&e)) {
        std::string reason = told->getUserReason();
        // Blanks replace the breaks one for one, and those at the end are then cut: "bad
        // table\r\n" becomes "bad table", ready for the full stop or text a caller adds.
        for (char& c : reason) {
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        }
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
        // A reason that is empty, or was nothing but blanks, falls through to the general wording,
        // so the user is not shown an empty explanation.
        if (!reason.empty()) return reason;
    }
    writeProcessLog(std::string("PlaybackFacade: the open failed: ") + e.what());
    if (dynamic_cast<const MediaMemoryException*>(&e) != nullptr) return "there is not enough memory to open it";
    return "the player could not read it (its log says where)";
}

}  // namespace

// The system clock exists for the facade's whole life, so getClock() and getSystemTimeBase() can
// use it without a null check.
PlaybackFacade::PlaybackFacade() : systemTimeBase_(std::make_unique<SystemTimeBase>()) {
    setClassType("PlaybackFacade");
}

PlaybackFacade::~PlaybackFacade() {
    // The threads must be stopped before anything they use goes.
    try {
        // An exception that left a destructor would end the process, hence the catch around the
        // close, which pauses the thread and may throw from any part of the chain.
        close();
    } catch (...) {
        writeProcessLog("PlaybackFacade: closing the movie failed while the facade was deleted");
    }
    // Deleted by hand to fix the order: the renderers go before the sound decoder they may read
    // from and before the system clock. Left to the members' own destruction, which runs against
    // their declaration, the clock and the decoder would go first.
    linuxVideoRender_.object.reset();
    linuxAudioRender_.object.reset();
    linuxAudioDecoder_.object.reset();
}

// Turns a configured object into the interface a link needs. A null object is accepted and clears
// the link; an object of another kind throws before the caller's assignment, so the field keeps
// what it held.
template <typename T>
T* PlaybackFacade::link(const std::string& linkName, GraphNodePattern* object) {
    auto* target = dynamic_cast<T*>(object);
    if (object != nullptr && target == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "PlaybackFacade::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " names an object of another kind: " + object->getName());
    }
    return target;
}

// Stores an object in its slot under one of two ownerships: a GnpReference becomes the slot's own,
// while a plain object is merely pointed to and stays with the configuration.
void PlaybackFacade::takeReference(Built& slot, const std::string& linkName, GraphNodePattern* object) {
    // A "#" link hands its reference over to the receiver.
    if (auto* reference = dynamic_cast<GnpReference*>(object)) {
        slot.reference.reset(reference);
        slot.linked = nullptr;
        return;
    }
    // These three slots are told apart by address. They need a reference because build() can make
    // a context from nothing else; a null object is no reference either and ends here too. The
    // remaining slots accept a plain object.
    if (&slot == &linuxVideoRender_ || &slot == &linuxAudioRender_ || &slot == &linuxAudioDecoder_) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "PlaybackFacade::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " must be a \"#\" reference");
    }
    slot.reference.reset();
    slot.linked = object;
}

void PlaybackFacade::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "videoDecoder") {
        videoDecoder_ = link<VideoDecoderContextInterface>(linkName, object);
    } else if (linkName == "playbackThread") {
        playbackThread_ = link<PlaybackThreadInterface>(linkName, object);
    } else if (linkName == "mediaModel") {
        mediaModel_ = link<MediaModelContextInterface>(linkName, object);
    } else if (linkName == "memoryBufferPool") {
        memoryBufferPool_ = link<ObjectPool>(linkName, object);
    } else if (linkName == "controlEventSupport") {
        controlEventSupport_ = link<EventSupport>(linkName, object);
    } else if (linkName == "viewEventSupport") {
        viewEventSupport_ = link<EventSupport>(linkName, object);
    } else if (linkName == "linuxVideoRender") {
        takeReference(linuxVideoRender_, linkName, object);
    } else if (linkName == "linuxAudioRender") {
        takeReference(linuxAudioRender_, linkName, object);
    } else if (linkName == "linuxAudioDecoder") {
        takeReference(linuxAudioDecoder_, linkName, object);
    } else if (linkName == "win32VideoRender") {
        takeReference(win32VideoRender_, linkName, object);
    } else if (linkName == "win32AudioRender") {
        takeReference(win32AudioRender_, linkName, object);
    } else if (linkName == "win32AudioDecoder") {
        takeReference(win32AudioDecoder_, linkName, object);
    } else {
        throw ZembException("PlaybackFacade::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
}

// Makes the object a slot's reference describes and answers it as the interface wanted, or null
// when there is no reference or the kind is wrong. Null leaves the context pointer unset, so
// isWired() refuses the open and the next open tries to build again.
template <typename T>
T* PlaybackFacade::build(Built& slot, const std::string& linkName) {
    if (!slot.reference) return nullptr;
    std::unique_ptr<GraphNodePattern> object(slot.reference->newInstance());
    auto* target = dynamic_cast<T*>(object.get());
    if (target == nullptr) {
        // The object of the wrong kind is still held by the local pointer and is deleted on
        // return; the slot stays empty.
        writeProcessLog("PlaybackFacade: " + linkName + " builds no object of the kind it needs");
        return nullptr;
    }
    // Moving the owner does not move the object, so the pointer taken before remains valid. From
    // here on the slot decides how long it lives.
    slot.object = std::move(object);
    return target;
}

// Runs at every open but builds a context just once. A reference linked after its context was
// built therefore has no effect on the running facade.
void PlaybackFacade::buildContexts() {
    if (videoRenderContext_ == nullptr) {
        videoRenderContext_ = build<VideoRenderContextInterface>(linuxVideoRender_, "linuxVideoRender");
    }
    if (audioRenderContext_ == nullptr) {
        audioRenderContext_ = build<AudioRenderContextInterface>(linuxAudioRender_, "linuxAudioRender");
    }
    if (audioDecoder_ == nullptr) {
        audioDecoder_ = build<AudioDecoderContextInterface>(linuxAudioDecoder_, "linuxAudioDecoder");
    }
    // Passed on at each open rather than at the build, so a control event source linked in between
    // still reaches a renderer that already exists.
    if (videoRenderContext_ != nullptr) videoRenderContext_->addObjectPointer("controlEventSupport", controlEventSupport_);
}

// Covers the pointers that the open goes on to use without a check of its own. The event sources
// are not among them, so a facade without a view to show notes in can still open a movie.
bool PlaybackFacade::isWired() const {
    return mediaModel_ != nullptr && videoRenderContext_ != nullptr && videoDecoder_ != nullptr &&
           audioRenderContext_ != nullptr && audioDecoder_ != nullptr && playbackThread_ != nullptr &&
           viewInfo_ != nullptr;
}

// The answer depends on hasAudio_ and on the model's mode, so it has to be asked after the sound
// was opened and after a mode switch, not before.
TimeBaseInterface* PlaybackFacade::getClock() {
    if (!isOpen()) return nullptr;
    if (hasAudio_ && mediaModel_->getMode() != trickPlayMode) return audioRenderContext_;
    return systemTimeBase_.get();
}

// Checks the wiring, closes the movie before, then lets openMovie() do the work. Each way of
// failing, a false or an exception, ends at the same cleanup, so that a refusal leaves the facade
// closed with its reason in openFailure_.
bool PlaybackFacade::open(const MediaOpenRequest& request) {
    openFailure_.clear();
    soundNote_.clear();
    soundRefusedByRenderer_ = false;
    pictureNote_.clear();
    buildContexts();
    if (!isWired()) {
        return refuseOpen(request, viewInfo_ == nullptr ? "the player has no window to show it in yet"
                                                        : "the player's playback is incomplete: its configuration "
                                                          "lacks a part");
    }
    // Must come before fileName_ and soundDamageTold_ change, because close() still logs damage
    // under the old movie's name. An open refused by the wiring check above does not get here and
    // leaves the movie before it open.
    if (isOpen()) close();
    fileName_ = request.getFileName();
    soundDamageTold_.clear();
    // A movie the pipeline cannot read is a refused open like any other: the
    // player model answers it as such, and nothing of it stays open.
    try {
        if (openMovie(request)) {
            tellSoundNote(request.getFileName());
            tellPictureNote(request.getFileName());
            return true;
        }
    } catch (const ZembException& e) {
        openFailure_ = reasonForUser(e);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which it derives, so that the user hears about
        // memory and not the general wording.
        writeProcessLog("PlaybackFacade: the open ran out of memory");
        openFailure_ = "there is not enough memory to open it";
    } catch (const std::exception& e) {
        openFailure_ = reasonForUser(e);
    }
    abandonOpen();
    soundNote_.clear();
    pictureNote_.clear();
    return refuseOpen(request, openFailure_.empty() ? noVideoStream : openFailure_);
}

bool PlaybackFacade::refuseOpen(const MediaOpenRequest& request, const std::string& reason) {
    openFailure_ = reason;
    writeProcessLog("PlaybackFacade: " + request.getFileName() + " could not be opened: " + reason);
    return false;
}

// Sound is opened before the pictures, and both before the thread's setup, since the model's audio
// consumer and the choice of clock rest on hasAudio_.
bool PlaybackFacade::openMovie(const MediaOpenRequest& request) {
    if (!mediaModel_->open(request, memoryBufferPool_)) return false;
    MediaModelInterface* model = mediaModel_->getCurrentModel();
    if (model == nullptr) return false;
    if (model->getAudioFormatCount() > 0) {
        openSound(*model);
    } else {
        soundNote_ = model->soundLeftOut();
    }
    // Says whether the sound chain really opened, not whether the movie has sound: a movie whose
    // sound was refused reports false here.
    model->setAudioConsumer(hasAudio_);
    if (model->getVideoFormatCount() > 0) openPicture(*model);
    // Sound alone is not enough. A movie with playable sound but no picture is refused here with
    // hasAudio_ still set, and abandonOpen() undoes it.
    if (!hasVideo_) return false;
    pictureNote_ = model->picturesLeftOut();
    playbackThread_->setup(mediaModel_, videoRenderContext_, getClock());
    describeMovie(*model);
    model->prepare();
    // Last, after the model has prepared, so that the preparation is not counted as playing time.
    // With sound the renderer is the clock and this one is not needed.
    if (!hasAudio_) systemTimeBase_->reset();
    return true;
}

// Nothing that goes wrong here by return value stops the open: hasAudio_ stays false, soundNote_
// says why where a cause is known, and the movie goes on without sound.
void PlaybackFacade::openSound(MediaModelInterface& model) {
    model.setAudioStream(0);
    AudioFormat* format = model.getAudioFormat();
    if (format == nullptr) return;
    if (!audioDecoder_->open(format)) {
        soundNote_ = SoundKind::notPlayed(*format);
        writeProcessLog("PlaybackFacade: the sound is left out, of " + SoundKind::detail(*format));
        return;
    }
    AudioFormat* output = audioDecoder_->getOutputFormat();
    // The window has to be in the format before the renderer opens with it.
    if (output != nullptr) output->setWindow(static_cast<uint32_t>(viewInfo_->getWindowId()));
    if (output == nullptr || !audioRenderContext_->open(output)) {
        // The renderer told the terminal and the log why; the user is told
        // in the words of the note.
        soundNote_ = output != nullptr ? soundRefusal(*output) : "its sound could not be decoded";
        // Set just when the renderer was really asked; a decoder without an output format leaves
        // it false, so tellSoundNote() tells the terminal itself.
        soundRefusedByRenderer_ = output != nullptr;
        // The decoder had opened already; closed here, it does not stay open through a movie that
        // plays without sound.
        audioDecoder_->close();
        return;
    }
    audioRenderContext_->setAudioSource(audioDecoder_);
    audioDecoder_->setInputFilter(model.getAudioFilter());
    audioDecoder_->setMemoryBufferPool(memoryBufferPool_);
    audioFormat_ = format;
    // Set last, so that true means decoder and renderer are both open and joined. Other methods
    // use both on the strength of this flag alone.
    hasAudio_ = true;
}

// Told only once the movie opens: a movie refused for its pictures says
// that alone.
void PlaybackFacade::tellSoundNote(const std::string& fileName) {
    if (soundNote_.empty()) return;
    // The renderer told the terminal its own reason already.
    if (!soundRefusedByRenderer_) NoSoundNotice::tell(fileName + ": " + soundNote_);
    showNoteOnce(fileName, soundNote_ + "; the pictures play without sound.");
}

void PlaybackFacade::tellPictureNote(const std::string& fileName) {
    if (!pictureNote_.empty()) showNoteOnce(fileName, pictureNote_ + ".");
}

void PlaybackFacade::showNoteOnce(const std::string& fileName, const std::string& note) {
    // The order of the tests matters: without a view nothing is inserted, so the note is not
    // counted as shown. The key joins file and note, so the same movie with another cause is told
    // again. It is inserted before the event is fired, so a note that failed to reach the view is
    // not tried a second time.
    if (viewEventSupport_ == nullptr || !notesShown_.insert(fileName + "\n" + note).second) return;
    try {
        viewEventSupport_->fireEvent(Event(userMessageEventId, fileName + ": " + note));
    } catch (const std::exception& e) {
        // The note is a side channel: the movie plays either way.
        writeProcessLog(std::string("PlaybackFacade: the note on the movie could not reach the view: ") + e.what());
    }
}

// On each refusal hasVideo_ stays false, and that makes openMovie() fail; the reason is left in
// openFailure_, except where the model gives no format.
void PlaybackFacade::openPicture(MediaModelInterface& model) {
    model.setVideoStream(0);
    VideoFormat* format = model.getVideoFormat();
    if (format == nullptr) return;
    if (!videoDecoder_->open(format)) {
        // The decoder's own account is preferred; the general sentence stands in when it gives
        // none.
        const std::string why = videoDecoder_->getRefusal();
        openFailure_ = why.empty() ? "its pictures (" + format->describe() +
                                         ") are of a kind or a size that the video decoder does not take"
                                   : why;
        return;
    }
    format->setWindowId(viewInfo_->getWindowId());
    if (!videoRenderContext_->open(format)) {
        videoDecoder_->close();
        openFailure_ = "its pictures (" + format->describe() + ") cannot be shown on this display";
        return;
    }
    videoRenderContext_->setDecoder(videoDecoder_);
    videoRenderContext_->setShowHeldPictureOnStop(true);
    videoDecoder_->setInputFilter(model.getVideoFilter());
    videoDecoder_->setMemoryBufferPool(memoryBufferPool_);
    // The last step that can refuse. Renderer and decoder are open by now and are not closed in
    // the branch below; abandonOpen() does that.
    if (videoDecoder_->setOutputFormat(format->getColorSpace())) {
        videoFormat_ = format;
        hasVideo_ = true;
    } else {
        openFailure_ = "the video decoder cannot write its pictures in the colour format of this display";
    }
}

// Stands in for close(), which returns at once while neither flag is set, the usual state after a
// failed step. It relies on the wiring check having passed, as it tests no pointer.
void PlaybackFacade::abandonOpen() {
    // Closing a context that is not open does nothing, so a failure at any
    // step leaves nothing behind.
    audioRenderContext_->close();
    audioDecoder_->close();
    videoRenderContext_->close();
    videoDecoder_->close();
    mediaModel_->close();
    hasAudio_ = false;
    hasVideo_ = false;
    videoFormat_ = nullptr;
    audioFormat_ = nullptr;
}

void PlaybackFacade::describeMovie(MediaModelInterface& model) {
    VideoFormat& format = *videoFormat_;
    ViewInfo& view = *viewInfo_;
    // Both bits must be set: flags of 3 or 7 pass the format's colour key on, while 1 or 2 alone
    // give -1, for no key.
    view.setColorKey((format.getRenderFlags() & colorKeyFlags) == colorKeyFlags ? format.getColorKey() : -1);
    const int32_t width = format.getWidth();
    const int32_t height = format.getHeight();
    // The width is kept and the height alone is fitted to the view's aspect. View and format get
    // the same display size, while the view's video size keeps the picture's own height.
    const int32_t displayHeight = heightForAspect(width, height, view.getAspectX(), view.getAspectY());
    view.setDisplayWidth(width);
    view.setDisplayHeight(displayHeight);
    view.setVideoWidth(width);
    view.setVideoHeight(height);
    format.setDisplayWidth(width);
    format.setDisplayHeight(displayHeight);
    format.setDisplayX(view.getDisplayX());
    format.setDisplayY(view.getDisplayY());
    videoRenderContext_->setAspectRatio(view.getAspectX(), view.getAspectY());
    // Written as "not at least 0" so that NaN is caught along with negative lengths; converting it
    // to an integer would be undefined. 125.9 s is shown as 125, -1 as 0.
    const double duration = model.duration(model.getVideoStream());
    // A length that is no number counts as unknown; one past the field's
    // range (a hostile file's gaps, 2^31 s and more) is shown as the
    // longest it holds, not as "0 s".
    view.setTotalTime(!(duration >= 0.0) ? 0
                      : duration >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
                                                 : static_cast<int32_t>(std::trunc(duration)));
}

bool PlaybackFacade::close() {
    if (!isOpen()) return false;
    // Stops the thread before anything it reads is closed, and tells damage not yet told while the
    // decoder can still describe it.
    pause();
    if (hasAudio_) {
        // What was met after the note is logged, not told again.
        const std::string damage = audioDecoder_->describeDamage();
        // Both are the full account, so any difference means more was met since the note. Damage
        // first told by the pause just above compares equal and is not logged twice, nor is a
        // movie without damage.
        if (damage != soundDamageTold_) writeProcessLog("PlaybackFacade: " + fileName_ + ": " + damage);
    }
    mediaModel_->close();
    videoRenderContext_->close();
    audioRenderContext_->close();
    videoDecoder_->close();
    audioDecoder_->close();
    videoFormat_ = nullptr;
    audioFormat_ = nullptr;
    hasVideo_ = false;
    hasAudio_ = false;
    return true;
}

// Switches from trick play back to normal play. The model's own switch is the last test, so it is
// not asked when nothing is open or normal play already runs.
bool PlaybackFacade::play() {
    if (!isOpen() || mediaModel_->getMode() == normalPlayMode || !mediaModel_->play()) return false;
    // Fetched after the switch, because the filters handed to the decoders below must come from
    // the model that is now current.
    MediaModelInterface* model = mediaModel_->getCurrentModel();
    if (model == nullptr) return false;
    videoDecoder_->setInputFilter(model->getVideoFilter());
    videoDecoder_->reset();
    if (videoRenderContext_ != nullptr) {
        videoRenderContext_->forgetPlayPosition();
        videoRenderContext_->setShowHeldPictureOnStop(true);
    }
    // The frame times start again at the frame trick play reached; a clock
    // still counting the time trick play took would drop that much.
    if (!hasAudio_) systemTimeBase_->reset();
    if (hasAudio_) {
        audioDecoder_->setInputFilter(model->getAudioFilter());
        audioDecoder_->reset();
        audioRenderContext_->setRestartFlag(true);
    }
    // The clock is asked for again: with trick play over, a movie with sound returns to the
    // renderer's clock.
    playbackThread_->setup(mediaModel_, videoRenderContext_, getClock());
    return false;
}

// The counterpart of play(): only the picture chain gets a new input. The sound decoder and
// renderer are left as they are until play() gives them a filter and restarts them.
bool PlaybackFacade::trickPlay(int direction) {
    if (!isOpen() || mediaModel_->getMode() == trickPlayMode || !mediaModel_->trickPlay(direction)) return false;
    MediaModelInterface* model = mediaModel_->getCurrentModel();
    if (model == nullptr) return false;
    videoDecoder_->setInputFilter(model->getVideoFilter());
    videoDecoder_->reset();
    // Normal play goes on from the key picture trick play was about to
    // show when it stopped: shown then, it came before its sound.
    if (videoRenderContext_ != nullptr) {
        videoRenderContext_->forgetPlayPosition();
        videoRenderContext_->setShowHeldPictureOnStop(false);
    }
    // Reset for a movie with sound too, since trick play is timed by this clock in either case,
    // and the thread gets it directly, not through getClock().
    systemTimeBase_->reset();
    playbackThread_->setup(mediaModel_, videoRenderContext_, systemTimeBase_.get());
    return true;
}

bool PlaybackFacade::start() {
    if (!isOpen()) return false;
    playbackThread_->start();
    return true;
}

bool PlaybackFacade::pause() {
    if (!isOpen()) return false;
    playbackThread_->pause();
    tellSoundDamage();
    return true;
}

bool PlaybackFacade::pauseWithTheSound() {
    if (!isOpen()) return false;
    playbackThread_->pauseWithTheSound();
    tellSoundDamage();
    return true;
}

bool PlaybackFacade::pauseDroppingTheSound() {
    if (!isOpen()) return false;
    playbackThread_->pause();
    // Done after the thread is paused, so that it does not hand over more sound behind the drop.
    if (hasAudio_) audioRenderContext_->dropHeldSound();
    tellSoundDamage();
    return true;
}

// Tells at most one note for each open movie: soundDamageTold_ is filled here and emptied by the
// next open. Each kind of pause calls it once the thread has been told to pause.
void PlaybackFacade::tellSoundDamage() {
    if (!hasAudio_ || !soundDamageTold_.empty()) return;
    const std::string damage = audioDecoder_->describeDamage();
    if (damage.empty()) return;
    soundDamageTold_ = damage;
    writeProcessLog("PlaybackFacade: " + fileName_ + ": " + damage);
    showNoteOnce(fileName_, damage + ".");
}

// Moves the model first, then resets clock, decoders and renderers to go on from the new place.
// The mode is kept, so a seek during trick play stays in trick play.
bool PlaybackFacade::seek(double percent) {
    if (!isOpen()) return false;
    mediaModel_->seek(percent);
    MediaModelInterface* model = mediaModel_->getCurrentModel();
    if (model != nullptr && model->getVideoFormat() != nullptr) model->getVideoFormat()->setFrameTime(0.0);
    // Trick play runs on the system clock whether the movie has sound or not.
    if (!hasAudio_ || mediaModel_->getMode() == trickPlayMode) systemTimeBase_->reset();
    if (hasAudio_) {
        audioDecoder_->reset();
        audioRenderContext_->setRestartFlag(true);
    }
    videoDecoder_->reset();
    if (videoRenderContext_ != nullptr) videoRenderContext_->forgetPlayPosition();
    return false;
}

bool PlaybackFacade::reportPosition() {
    if (!isOpen()) return false;
    playbackThread_->reportPosition();
    return true;
}

void PlaybackFacade::setVisible(bool visible) {
    // The renderer is first built by an open; a call before that is dropped and not remembered.
    if (videoRenderContext_ != nullptr) videoRenderContext_->setVisible(visible);
}

// Null means "apply again what is held". The pointer is kept, not a copy, so the ViewInfo must
// outlive its use here or be replaced by another.
bool PlaybackFacade::applyViewInfo(ViewInfo* viewInfo) {
    if (viewInfo != nullptr) viewInfo_ = viewInfo;
    // The decoder takes its settings even with no movie open; volume and window values wait for an
    // open chain.
    if (viewInfo_ != nullptr && videoDecoder_ != nullptr) {
        videoDecoder_->setPostProcessingLevel(viewInfo_->getQuality());
        videoDecoder_->setPictureSettings(viewInfo_->getBrightness(), viewInfo_->getContrast(),
                                          viewInfo_->getSaturation());
    }
    if (hasAudio_ && viewInfo_ != nullptr) audioRenderContext_->setVolume(viewInfo_->getVolume());
    if (hasVideo_) {
        if (viewInfo_ != nullptr) {
            videoFormat_->setWindowId(viewInfo_->getWindowId());
            videoFormat_->setDisplayWidth(viewInfo_->getDisplayWidth());
            videoFormat_->setDisplayHeight(viewInfo_->getDisplayHeight());
            videoFormat_->setDisplayX(viewInfo_->getDisplayX());
            videoFormat_->setDisplayY(viewInfo_->getDisplayY());
            videoRenderContext_->setFullScreen(viewInfo_->isFullScreen());
            videoRenderContext_->setAspectRatio(viewInfo_->getAspectX(), viewInfo_->getAspectY());
        }
        // The picture on show again, where the window or its place changed
        // or the view asks (a move, a covered window); a volume step alone
        // changes nothing on the screen.
        if (!isVolumeStepOnly(viewInfo)) videoRenderContext_->redraw();
    }
    // Kept as text since the caller may change the same ViewInfo in place, which would leave no
    // old values to compare. It is stored after the redraw decision; stored earlier, the two texts
    // would be equal each time.
    if (viewInfo_ != nullptr) appliedViewText_ = viewInfo_->toText();
    return true;
}

bool PlaybackFacade::isVolumeStepOnly(const ViewInfo* viewInfo) const {
    // Without a new view, or before any was applied, there is nothing to compare, and false leads
    // to a redraw.
    if (viewInfo == nullptr || appliedViewText_.empty()) return false;
    const std::string text = viewInfo->toText();
    // Unchanged information is a request to paint again, for instance after the window was
    // uncovered, so it does not count as a volume step.
    if (text == appliedViewText_) return false;
    // Rebuilds the earlier view, gives it the new volume and compares. Volume 40 to 60 with all
    // else equal yields the same text, so true; if the brightness changed as well, the texts
    // differ and the picture is redrawn.
    ViewInfo before;
    before.fromText(appliedViewText_);
    before.setVolume(viewInfo->getVolume());
    return before.toText() == text;
}
