/*
 * Decodes an atom's payload by its declared fields, in one pass or in two where later fields
 * depend on earlier values.
 */
#include "mp4/Mpeg4Atom.h"

Mpeg4Atom::Mpeg4Atom() { setHeaderSize(8); }

void Mpeg4Atom::parseHeader(const unsigned char* payload, size_t size) { decodeTwoPasses(payload, size); }

void Mpeg4Atom::decodeTwoPasses(const unsigned char* payload, size_t size) {
    getDecoder().setData(payload, size);
    // This pass reads what the constructors declared, such as the version, so that addFields can
    // choose by it.
    parseFields();
    addFields();
    parseFields();
}

void Mpeg4Atom::decodeDeclared(const unsigned char* payload, size_t size) {
    getDecoder().setData(payload, size);
    parseFields();
}

FullAtom::FullAtom() {
    addUInt8("version");
    addUInt24("flags");
}

void FullAtom::addVersionedField(const std::string& name) {
    if (isVersion1()) {
        addUInt64(name);
    } else {
        addUInt32(name);
    }
}

QTAtom::QTAtom() {
    setHasChildren(true);
    // With no payload to decode, the reader goes straight to the children.
    setParseable(false);
}

void RootAtom::write(std::ostream& out, Mpeg4AtomFactory& writer) {
    for (Mpeg4Box* child : getChildList()) child->write(out, writer);
}
