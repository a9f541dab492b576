#ifndef ZEMB_PLAYERS_MEDIA_SOUNDTAIL_H
#define ZEMB_PLAYERS_MEDIA_SOUNDTAIL_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The last bytes of sound handed to a device, kept so that what the device
// drops unplayed (a pause empties it at once) can be written again on the
// resume: the listener then hears the sound go on where it stopped.
class SoundTail {
public:
    explicit SoundTail(size_t capacity);

    void append(const unsigned char* data, size_t length);
    // Moves the last `length` bytes appended (fewer when it has fewer) to
    // the front of `out`, oldest first, and forgets them.
    void takeLast(size_t length, std::vector<unsigned char>& out);
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    size_t capacity() const { return ring_.size(); }

private:
    std::vector<unsigned char> ring_;
    size_t end_ = 0;   // where the next byte goes
    size_t size_ = 0;  // bytes kept, ending at end_
};

#endif
