#ifndef ZEMB_PLAYERS_MEDIA_LINUX_OSSDEVICE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_OSSDEVICE_H

#include <sys/types.h>

#include <cstdint>

#include <memory>
#include <string>

// One opened OSS output device as the sound renderer drives it: the
// configuration requests of <linux/soundcard.h> and non-blocking writes.
// Each request answers false when the device refuses it and otherwise
// leaves in its argument what the device answered, as the ioctl does.
class OssDevice {
public:
    // The space record of SNDCTL_DSP_GETOSPACE.
    struct Space {
        int fragments = 0;       // whole fragments free
        int fragmentsTotal = 0;  // fragments of the device's buffer
        int fragmentSize = 0;    // bytes
        int bytes = 0;           // bytes free
    };

    virtual ~OssDevice() = default;

    virtual bool setFormat(int& format) = 0;  // SNDCTL_DSP_SETFMT, an AFMT_ code
    virtual bool setStereo(int& stereo) = 0;  // SNDCTL_DSP_STEREO, 0 or 1
    virtual bool setSpeed(int& rate) = 0;     // SNDCTL_DSP_SPEED, Hz
    // SNDCTL_DSP_SETFRAGMENT: `count` fragments of 2^`sizeSelector` bytes.
    // A device may keep fragments of its own; its output space tells.
    virtual bool setFragments(int count, int sizeSelector) = 0;
    virtual bool getOutputSpace(Space& space) = 0;
    virtual bool getBlockSize(int& size) = 0;  // SNDCTL_DSP_GETBLKSIZE
    // SNDCTL_DSP_GETODELAY: the bytes written that have not been heard yet,
    // where the clock is to be taken from it: through a sound server it
    // counts what the server has taken and not yet played, which the
    // output space does not see. False where the output space times the
    // sound (a sound card, whose buffer both describe alike).
    virtual bool getOutputDelay(int& bytes) = 0;
    // The bytes written that the device's last word from its sound server
    // says are not heard yet: never fewer than it holds, where the output
    // delay is reckoned between the server's words and can run ahead of a
    // busy server's. The end of the sound waits for it, so that its last
    // moments are not dropped with the stream. False where the output
    // delay is that already.
    virtual bool getReportedDelay(int& bytes) {
        (void)bytes;
        return false;
    }
    // Writes at most `length` bytes without waiting: the bytes taken (0 when
    // the device is full), -1 on a failure.
    virtual ssize_t write(const unsigned char* data, size_t length) = 0;
    // Drops what the device holds and has not played yet (SNDCTL_DSP_RESET),
    // so that sound from before a jump of the play position is not heard
    // after it. The settings stay.
    virtual bool dropHeld() = 0;
    // Drops what the device holds and has not begun to play, as dropHeld
    // does, but lets what it has begun to play play out: a sound server
    // plays what its sink has mixed ahead (a cork would take that back, and
    // a sink's monitor, which recorders and loopbacks hear, has it already
    // and loses as much of the sound after the resume). `dropped` answers how
    // many of the last bytes written will never be heard. False where the
    // device does not drop so (its hold takes nothing back) or cannot tell;
    // it is then left as it was, or emptied as dropHeld.
    virtual bool dropUnheard(int64_t& dropped) {
        (void)dropped;
        return false;
    }
    // Whether the device loses sound where its stream runs dry, is held or
    // is emptied, and at the start of a new stream: a sound server's stream
    // does on a sink that mixes ahead and takes back what it mixed (as
    // PulseAudio's sinks on sound cards do). Such a device is kept fed,
    // with silence where the movie gives no sound.
    virtual bool needsSteadyStream() const { return false; }
    // Whether a sound server's stream goes to PipeWire, which paces its
    // whole graph by the stream's fragments (see SoundServerProbe).
    virtual bool feedsPipeWire() const { return false; }
    // Holds the output where it stands (SNDCTL_DSP_SETTRIGGER without
    // output) or lets it go on; what it holds stays. Through a sound server
    // a held stream is corked: the server stops mixing it and its sink can
    // go idle. False where the device cannot.
    virtual bool hold(bool held) {
        (void)held;
        return false;
    }
    // Whether a hold and a drop act at once and keep the stream: a held
    // device keeps what it queued and goes on from the next sample, a
    // dropped one plays the next write at once, with no new stream (no
    // lead-in) and nothing lost at its start. The writer then holds it at
    // a pause and drops it at a new position, instead of letting what it
    // keeps ahead play out first.
    virtual bool commandsAtOnce() const { return false; }
    // Sets the volume the device plays at (0 to 100 %, as the samples
    // would be scaled), heard at once, sound already queued included; false
    // where the device has none, and the writer scales the samples itself.
    virtual bool setVolume(int percent) {
        (void)percent;
        return false;
    }
    // For log lines: what the device is.
    virtual std::string describe() const = 0;

    // The device ZEMB_AUDIO_DEVICE names: "null:" a paced device that plays
    // into nothing, "file:PATH" one that appends what it plays to PATH;
    // "pulse:" or "pulse:SERVER" the player's own stream on a sound server
    // of PulseAudio's protocol (PulseStreamDevice; SERVER as PULSE_SERVER
    // names one, empty where the client library looks); "oss:" the OSS
    // device "/dev/dsp"; unset or empty, the player's own stream where a
    // server answers and "/dev/dsp" where none does. Null (and a log line)
    // when it cannot be opened.
    static std::unique_ptr<OssDevice> openConfigured();
};

#endif
