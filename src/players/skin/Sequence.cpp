/*
 * Builds a sequence by pulling tagged lines from a shared reader until the closing tag. Area reads
 * single frames from that same reader, while parseFrameList gathers a numbered list and expands it
 * into one Area per number. Both append to the same vector, so frames keep the order in which the
 * skin gives them.
 */
#include "players/skin/Sequence.h"

#include "players/skin/Area.h"
#include "players/skin/SkinReader.h"

Sequence::Sequence() = default;

Sequence::~Sequence() = default;

bool Sequence::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing sequence object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "frame") {
            auto frame = std::make_unique<Area>();
            if (frame->parse(reader)) frames_.push_back(std::move(frame));
        } else if (tag == "frames") {
            if (!parseFrameList(reader)) return false;
        } else if (tag == "/sequence") {
            return true;
        }
    }
}

// Collects the range, the name pattern and the rectangle first and makes frames only after
// "/frames", so the tags may come in any order and a repeated one replaces the earlier.
bool Sequence::parseFrameList(SkinReader* reader) {
    // A list that names no range makes no frames.
    int first = 0;
    int last = -1;
    std::string pattern;
    Area shape;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing sequence frame list object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "range") {
            first = reader->getRangeStart();
            last = reader->getRangeEnd();
        } else if (tag == "bitmaps") {
            pattern = reader->getValue();
        } else if (tag == "x") {
            shape.setX(reader->getIntValue());
        } else if (tag == "y") {
            shape.setY(reader->getIntValue());
        } else if (tag == "dx") {
            shape.setDx(reader->getIntValue());
        } else if (tag == "dy") {
            shape.setDy(reader->getIntValue());
        } else if (tag == "/frames") {
            break;
        }
    }
    if (!reader->checkRange(first, last)) return false;
    // Widened before subtracting, so extreme bounds cannot overflow: a range of 3 to 7 charges 5
    // frames.
    if (first <= last && !reader->charge(int64_t{last} - first + 1, 0)) return false;
    // With a 64-bit counter the loop ends even when last is the largest int, where an int would
    // overflow on its final step.
    for (int64_t i = first; i <= last; ++i) {
        auto frame = std::make_unique<Area>();
        frame->setX(shape.getX());
        frame->setY(shape.getY());
        frame->setDx(shape.getDx());
        frame->setDy(shape.getDy());
        frame->setBitmapName(
            SkinReader::replaceRange(pattern, SkinReader::getZeroPaddedNumber(static_cast<int>(i), last)));
        frames_.push_back(std::move(frame));
    }
    return true;
}

Area* Sequence::getFrame(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= frames_.size()) return nullptr;
    return frames_[static_cast<size_t>(i)].get();
}
