#ifndef ZEMB_MP4_MPEG4ATOM_H
#define ZEMB_MP4_MPEG4ATOM_H

#include <string>

#include "mp4/Mpeg4Box.h"
#include "mp4/RowBudget.h"

// An atom with the 8-byte size-and-type header whose payload is decoded in
// two passes: the declared fields, then (after `addFields`) the fields that
// depend on them.
class Mpeg4Atom : public Mpeg4Box {
public:
    Mpeg4Atom();
    void parseHeader(const unsigned char* payload, size_t size) override;

protected:
    // The two-pass decoding; classes that replace parseHeader call it too.
    void decodeTwoPasses(const unsigned char* payload, size_t size);
    // One pass over the fields declared so far, without addFields.
    void decodeDeclared(const unsigned char* payload, size_t size);
};

// An atom whose payload begins with "version" (8 bits) and "flags" (24 bits).
class FullAtom : public Mpeg4Atom {
public:
    FullAtom();

protected:
    bool isVersion1() const { return getUnsigned("version") == 1; }
    // A time or duration: 64 bits in version 1, 32 bits in every other.
    void addVersionedField(const std::string& name);
};

// A pure container: no fields, the child atoms follow the header.
class QTAtom : public Mpeg4Atom {
public:
    QTAtom();
};

// The whole file: the reader gives it offset 0 and the file size as its
// payload and end. It keeps the header size 8 although it has no header.
// It holds the row budget that the sample tables of all its tracks share,
// and whether the file ends inside its media data (a download stopped
// half way).
class RootAtom : public QTAtom {
public:
    RootAtom() = default;
    // Writes only the children, in file order.
    void write(std::ostream& out, Mpeg4AtomFactory& writer) override;

    RowBudget& getRowBudget() { return rowBudget_; }
    bool isCut() const { return cut_; }
    void setCut(bool cut) { cut_ = cut; }

private:
    RowBudget rowBudget_;
    bool cut_ = false;
};

#endif
