#ifndef ZEMB_PLAYERS_MEDIA_PLAYBACKFACADE_H
#define ZEMB_PLAYERS_MEDIA_PLAYBACKFACADE_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "players/media/PlaybackFacadeInterface.h"
#include "players/media/SystemTimeBase.h"

class AudioDecoderContextInterface;
class AudioFormat;
class AudioRenderContextInterface;
class EventSupport;
class GnpReference;
class MediaModelContextInterface;
class MediaModelInterface;
class ObjectPool;
class PlaybackThreadInterface;
class TimeBaseInterface;
class VideoDecoderContextInterface;
class VideoFormat;
class VideoRenderContextInterface;

// Plays one movie for the player model: opens it with its media model,
// decoders and renderers, chooses the clock (the sound renderer for a movie
// with sound, the system clock without sound and in trick play), and
// starts, pauses, seeks, switches between normal play and trick play and
// closes, always paused before it repositions or switches models.
//
// Wired by the configuration: "mediaModel" (MediaModelContextInterface),
// "videoDecoder" (VideoDecoderContextInterface), "playbackThread"
// (PlaybackThreadInterface), "memoryBufferPool" (ObjectPool) and
// "controlEventSupport" (the control's event source, on which the video
// play thread reports the end of the movie); optionally "viewEventSupport"
// (the view's, which shows the note on sound left out). The video render
// context, the
// audio render context and the audio decoder context are built on the
// first open from the "#" references "linuxVideoRender", "linuxAudioRender" and
// "linuxAudioDecoder"; the facade owns what it built and the references.
// "win32VideoRender", "win32AudioRender" and "win32AudioDecoder" are taken
// and not used.
//
// Every operation runs on the thread that delivers the player model's
// messages, one at a time under the model's lock; the facade has no lock
// of its own.
class PlaybackFacade : public PlaybackFacadeInterface {
public:
    static constexpr int32_t fastForward = 1000058;  // CONTROL_TO_MODEL_FASTFORWARD
    static constexpr int32_t rewind = 1000059;       // CONTROL_TO_MODEL_REWIND

    PlaybackFacade();
    // Closes the open movie (stopping every playback thread), then deletes
    // the contexts it built; the linked objects are the configuration's.
    ~PlaybackFacade() override;

    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // A refused open is logged with its reason, which `getOpenFailure`
    // answers until the next open.
    bool open(const MediaOpenRequest& request) override;
    std::string getOpenFailure() const override { return openFailure_; }
    bool close() override;
    bool play() override;
    bool trickPlay(int direction) override;
    bool start() override;
    bool pause() override;
    bool pauseWithTheSound() override;
    bool pauseDroppingTheSound() override;
    bool seek(double percent) override;
    bool reportPosition() override;
    void setVisible(bool visible) override;
    bool applyViewInfo(ViewInfo* viewInfo) override;

    bool isOpen() const { return hasVideo_ || hasAudio_; }
    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }
    // The clock the pictures are timed against now; null while closed.
    TimeBaseInterface* getClock();
    VideoRenderContextInterface* getVideoRenderContext() const { return videoRenderContext_; }
    AudioRenderContextInterface* getAudioRenderContext() const { return audioRenderContext_; }
    AudioDecoderContextInterface* getAudioDecoder() const { return audioDecoder_; }
    VideoDecoderContextInterface* getVideoDecoder() const { return videoDecoder_; }
    MediaModelContextInterface* getMediaModel() const { return mediaModel_; }
    PlaybackThreadInterface* getPlaybackThread() const { return playbackThread_; }
    SystemTimeBase& getSystemTimeBase() { return *systemTimeBase_; }

private:
    // A configuration reference kept with what it built.
    struct Built {
        std::unique_ptr<GnpReference> reference;
        std::unique_ptr<GraphNodePattern> object;
        // A linked object that is no reference (not owned).
        GraphNodePattern* linked = nullptr;
    };

    void takeReference(Built& slot, const std::string& linkName, GraphNodePattern* object);
    template <typename T>
    T* link(const std::string& linkName, GraphNodePattern* object);
    // Builds the contexts that are still missing.
    void buildContexts();
    template <typename T>
    T* build(Built& slot, const std::string& linkName);
    bool isWired() const;
    // The open after the checks; throws what the pipeline throws. A refusal
    // without an exception leaves its reason in openFailure_.
    bool openMovie(const MediaOpenRequest& request);
    void openSound(MediaModelInterface& model);
    // Sound left out, for whatever cause: of a kind the player does not
    // decode ("its sound is AAC, which this player does not play"), a
    // format no sound device plays, or a sound output that cannot be
    // opened. It goes to the log and the terminal at every open that leaves
    // it out, and to the view once for each movie and cause.
    void tellSoundNote(const std::string& fileName);
    // Pictures the model leaves out for a damaged table go to the view once
    // for each movie (the model logs them at every open).
    void tellPictureNote(const std::string& fileName);
    // Damage the sound decoder met while the movie played (stretches that
    // play as silence, damaged pieces left out) goes to the log and the
    // view once for the movie, at the first pause of play after it was met
    // (the user's pause or stop, a seek, the movie's end, its close): one
    // note that tells all met until then, not one for each stretch as it
    // plays. Damage met after the note goes to the log at the close.
    void tellSoundDamage();
    // Shows the note in the view, unless it was shown for this movie.
    void showNoteOnce(const std::string& fileName, const std::string& note);
    void openPicture(MediaModelInterface& model);
    // Keeps and logs why the open was refused; false.
    bool refuseOpen(const MediaOpenRequest& request, const std::string& reason);
    // Closes what a failed open had opened.
    void abandonOpen();
    void describeMovie(MediaModelInterface& model);

    VideoRenderContextInterface* videoRenderContext_ = nullptr;
    VideoDecoderContextInterface* videoDecoder_ = nullptr;
    AudioRenderContextInterface* audioRenderContext_ = nullptr;
    AudioDecoderContextInterface* audioDecoder_ = nullptr;
    PlaybackThreadInterface* playbackThread_ = nullptr;
    MediaModelContextInterface* mediaModel_ = nullptr;
    Built linuxVideoRender_;
    Built linuxAudioRender_;
    Built linuxAudioDecoder_;
    Built win32VideoRender_;
    Built win32AudioRender_;
    Built win32AudioDecoder_;
    EventSupport* controlEventSupport_ = nullptr;
    EventSupport* viewEventSupport_ = nullptr;
    std::unique_ptr<SystemTimeBase> systemTimeBase_;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    ViewInfo* viewInfo_ = nullptr;
    // The view information last applied, as text: a volume step alone
    // needs no redraw.
    std::string appliedViewText_;
    bool isVolumeStepOnly(const ViewInfo* viewInfo) const;
    VideoFormat* videoFormat_ = nullptr;
    AudioFormat* audioFormat_ = nullptr;
    ObjectPool* memoryBufferPool_ = nullptr;
    std::string openFailure_;
    // Why the open movie's sound is left out; empty when it plays or has none.
    std::string soundNote_;
    // Whether the sound renderer refused it (and told the terminal why).
    bool soundRefusedByRenderer_ = false;
    // Which of the open movie's pictures are left out; empty when none are.
    std::string pictureNote_;
    // The open movie's file, and the account of its sound's damage told
    // last (empty before any).
    std::string fileName_;
    std::string soundDamageTold_;
    // The notes the view has shown, so a movie opened again is not told twice.
    std::set<std::string> notesShown_;
};

#endif
