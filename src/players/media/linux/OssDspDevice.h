#ifndef ZEMB_PLAYERS_MEDIA_LINUX_OSSDSPDEVICE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_OSSDSPDEVICE_H

#include <memory>
#include <string>

#include "players/media/linux/OssDevice.h"

// A real OSS device file. It stays non-blocking: the renderer writes only
// into space the device reported, and a device that stops taking sound can
// then never hold the writer thread (and with it a pause) in a write.
// Opened through a sound server's OSS library (preloaded, it hands out a
// socket to itself for "/dev/dsp"), it answers its output delay; a sound
// card (a character device) is timed by its output space. Through the
// library it tells which server the sound goes to.
class OssDspDevice : public OssDevice {
public:
    // Null (and a log line) when the file cannot be opened.
    static std::unique_ptr<OssDspDevice> open(const std::string& path);
    ~OssDspDevice() override;

    bool setFormat(int& format) override;
    bool setStereo(int& stereo) override;
    bool setSpeed(int& rate) override;
    bool setFragments(int count, int sizeSelector) override;
    bool getOutputSpace(Space& space) override;
    bool getBlockSize(int& size) override;
    bool getOutputDelay(int& bytes) override;
    ssize_t write(const unsigned char* data, size_t length) override;
    bool dropHeld() override;
    bool hold(bool held) override;
    bool needsSteadyStream() const override { return serverLibrary_; }
    bool feedsPipeWire() const override { return pipeWire_; }
    std::string describe() const override { return pipeWire_ ? path_ + " (PipeWire)" : path_; }

private:
    OssDspDevice(int descriptor, std::string path, bool serverLibrary, bool pipeWire)
        : descriptor_(descriptor), path_(std::move(path)), serverLibrary_(serverLibrary), pipeWire_(pipeWire) {}

    int descriptor_;
    std::string path_;
    bool serverLibrary_;
    bool pipeWire_;
};

#endif
