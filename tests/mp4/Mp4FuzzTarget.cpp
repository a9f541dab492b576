#include "Mp4FuzzTarget.h"

#include <sstream>
#include <string>

#include "MemorySource.h"
#include "framework/ZembException.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4TreeDump.h"
#include "mp4/TrackAtom.h"
#include "tools/MemoryBuffer.h"

namespace mp4_fuzz {

namespace {

struct Reading {
    std::unique_ptr<Mpeg4Box> root;
    std::string error;
    std::string shape;
};

// Every box lies inside its parent's payload, and inside the file.
bool placed(const Mpeg4Box& box, uint64_t fileSize) {
    const Mpeg4Box* parent = box.getParent();
    if (parent == nullptr) return false;
    const uint64_t start = parent->getParent() == nullptr ? 0 : parent->getOffset() + parent->getHeaderSize();
    if (box.getOffset() < start || box.getEnd() > parent->getEnd() || box.getEnd() > fileSize) return false;
    return box.getEnd() - box.getOffset() == box.getHeaderSize() + box.getPayloadSize();
}

bool check(const Mpeg4Box& box, uint64_t fileSize, std::string* shape) {
    *shape += box.getType() + "@" + std::to_string(box.getOffset()) + ":" + std::to_string(box.getSize()) + " ";
    for (const Mpeg4Box* child : box.getChildList()) {
        if (child->getParent() != &box || !placed(*child, fileSize) || !check(*child, fileSize, shape)) return false;
    }
    for (const Mpeg4Box* descriptor : box.getDescriptors("")) {
        if (descriptor->getParent() != &box || !placed(*descriptor, fileSize) || !check(*descriptor, fileSize, shape)) {
            return false;
        }
    }
    return true;
}

// Reads everything a user of a track reads.
void useTracks(const Mpeg4Box& box) {
    for (const Mpeg4Box* child : box.getChildList()) {
        if (const auto* track = dynamic_cast<const TrackAtom*>(child)) {
            const MemoryBuffer* info = track->getDecoderSpecificInfo();
            volatile uint64_t sum = track->getTrackId() + track->getTimeScale() + track->getObjectTypeIndication() +
                                    track->getHandlerType().size() + (info == nullptr ? 0 : info->getSize());
            (void)sum;
        }
        useTracks(*child);
    }
}

bool read(const std::string& bytes, int32_t maxRead, Reading* reading) {
    mp4_test::MemorySource source(bytes, maxRead);
    std::ostringstream log;
    Mpeg4AtomFactory factory;
    factory.setSource(&source);
    factory.setLogStream(&log);
    reading->root = factory.getAtom("root", nullptr);
    try {
        factory.parseFile(static_cast<RootAtom&>(*reading->root), bytes.size());
    } catch (const ZembException& e) {
        reading->error = e.getId() + " " + e.getMessage();
    }
    std::ostringstream dump;
    Mpeg4TreeDump(dump).write(*reading->root);
    useTracks(*reading->root);
    return check(*reading->root, bytes.size(), &reading->shape);
}

}  // namespace

bool boxReader(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Reading whole;
    Reading pieces;
    if (!read(bytes, 0, &whole) || !read(bytes, 7, &pieces)) return false;
    return whole.error == pieces.error && whole.shape == pieces.shape;
}

}  // namespace mp4_fuzz
