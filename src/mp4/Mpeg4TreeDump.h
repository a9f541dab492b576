#ifndef ZEMB_MP4_MPEG4TREEDUMP_H
#define ZEMB_MP4_MPEG4TREEDUMP_H

#include <iosfwd>
#include <string>

class Mpeg4Box;
class NameValueElement;

// Writes a box tree as text for developers and bug reports: one line per box
// (type, then the class of an atom or the tag of a descriptor, offset, size
// and header size; the size read when it differs), its fields below it, then
// its children in file order and its descriptors in file order; a track's
// gathered attributes follow its box line.
class Mpeg4TreeDump {
public:
    explicit Mpeg4TreeDump(std::ostream& out) : out_(out) {}

    // The box and its subtree; the root's own line is left out.
    void write(const Mpeg4Box& box, int depth = 0);

    // The text a field shows: its value, bytes that are not text as
    // hexadecimal, "(not decoded)" for a field the payload did not reach.
    static std::string fieldText(const Mpeg4Box& box, size_t index);
    // A type with bytes that are not printable written as \xNN.
    static std::string printable(const std::string& text);

private:
    void writeBox(const Mpeg4Box& box, int depth);
    void writeTrack(const Mpeg4Box& box, int depth);

    std::ostream& out_;
};

#endif
