#ifndef ZEMB_MP4_MPEG4BOX_H
#define ZEMB_MP4_MPEG4BOX_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mp4/Mpeg4NameValueElementVisitor.h"
#include "players/media/Chunk.h"

class BitArrayNameValueElement;
class ElementParser;
class Mpeg4AtomFactory;
class NameValueElement;
class UnsignedCharArrayNameValueElement;

// The base of every structure read from an MP4 file: the atoms (boxes) and
// the object descriptors inside "esds" and "iods". A box knows where it lies
// in the file, its type (the four-character code of an atom, the class name
// of a descriptor), its class name, its parent, the boxes it contains and an
// ordered list of typed fields that its decoder fills from the payload.
//
// A box decodes its payload by walking its field list in order; a box whose
// layout depends on values it has just read appends further fields in
// `addFields` between two decoding passes.
//
// It derives from Chunk so that a parsed root can travel through the filter
// graph as the chunk of a read request; no Chunk member is used here, and
// `getSize` below (the decoded size) hides Chunk's payload size.
//
// File positions and sizes are 64-bit. A box owns its fields and the boxes of
// its child and descriptor maps, so destroying the root destroys the tree.
class Mpeg4Box : public Chunk {
public:
    using BoxList = std::vector<Mpeg4Box*>;

    Mpeg4Box();
    ~Mpeg4Box() override;
    Mpeg4Box(const Mpeg4Box&) = delete;

    // Debug listing of the fields, one per line (children are not listed).
    virtual void print(std::ostream& out, int indent);
    // Appends the fields whose presence or width depends on decoded ones.
    virtual void addFields();
    // Header + decoded field bytes + the sizes of the children and
    // descriptors + bytes skipped: header + payload once a box is fully read.
    virtual uint64_t getSize() const;
    // Writes one diagnostic line when getSize differs from header + payload.
    virtual void validateParse();
    // Decodes the payload (`size` bytes); the field parser is not used.
    virtual void parse(const unsigned char* payload, size_t size, ElementParser* fieldParser);
    // Gathers what the box offers its users once its subtree has been read.
    virtual void populateAttributes();
    // Writes the size and type of the box and of its children (not the
    // fields, so the sizes written count bytes that are not written).
    virtual void write(std::ostream& out, Mpeg4AtomFactory& writer);
    virtual void parseHeader(const unsigned char* payload, size_t size);
    // Boxes whose payload is only kept as raw bytes: one too large to hold
    // may be passed over instead of read.
    virtual bool isOpaque() const { return false; }

    // One decoding pass from the next undecoded field on.
    void parseFields();

    // The first field of that exact name, or null.
    NameValueElement* getField(const std::string& name) const;
    // The value of an unsigned integer, bit or 16-bit signed field of that
    // name; 0 when there is none or it was not decoded.
    uint64_t getUnsigned(const std::string& name) const;
    const std::vector<std::unique_ptr<NameValueElement>>& getFields() const { return fields_; }
    // Fields before this index have been decoded.
    int32_t getNextFieldIndex() const { return nextFieldIndex_; }
    const std::vector<int32_t>& getFieldWidths() const { return fieldWidths_; }

    Mpeg4Box* getChild(const std::string& type) const;
    // The children of that type in child-map order; every child for "".
    BoxList getChildren(const std::string& type) const;
    // Children in the order they were read from the file.
    const BoxList& getChildList() const { return childList_; }
    // Depth first through the children, then through the descriptors.
    Mpeg4Box* findAtom(const std::string& type) const;
    Mpeg4Box* getDescriptor(const std::string& type) const;
    BoxList getDescriptors(const std::string& type) const;
    // Takes ownership; the box becomes this box's child (or descriptor).
    Mpeg4Box* addChild(std::unique_ptr<Mpeg4Box> box);
    Mpeg4Box* addDescriptor(std::unique_ptr<Mpeg4Box> box);

    int64_t getBitsConsumed() const { return decoder_.getBitsConsumed(); }
    // Whole bytes of the payload that the decoded fields took.
    // A type as text a reader can see: a damaged header's bytes that are no
    // printable characters are written as \xHH.
    static std::string readableType(const std::string& type);
    uint64_t getFieldBytes() const { return static_cast<uint64_t>(decoder_.getBitsConsumed()) / 8; }

    const std::string& getType() const { return type_; }
    void setType(const std::string& type) { type_ = type; }
    const std::string& getClassName() const { return className_; }
    void setClassName(const std::string& className) { className_ = className; }
    Mpeg4Box* getParent() const { return parent_; }
    void setParent(Mpeg4Box* parent) { parent_ = parent; }
    uint64_t getOffset() const { return offset_; }
    void setOffset(uint64_t offset) { offset_ = offset; }
    uint64_t getEnd() const { return end_; }
    void setEnd(uint64_t end) { end_ = end; }
    uint64_t getPayloadSize() const { return payloadSize_; }
    void setPayloadSize(uint64_t size) { payloadSize_ = size; }
    uint32_t getHeaderSize() const { return headerSize_; }
    void setHeaderSize(uint32_t size) { headerSize_ = size; }
    bool isParseable() const { return parseable_; }
    void setParseable(bool parseable) { parseable_ = parseable; }
    bool hasChildren() const { return hasChildren_; }
    void setHasChildren(bool hasChildren) { hasChildren_ = hasChildren; }
    bool hasDescriptors() const { return hasDescriptors_; }
    void setHasDescriptors(bool hasDescriptors) { hasDescriptors_ = hasDescriptors; }
    bool isSkipped() const { return skip_; }
    void setSkip(bool skip) { skip_ = skip; }
    uint64_t getSkippedBytes() const { return skippedBytes_; }
    // Bytes of the file after the payload that the bytes handed to `parse`
    // also hold (read from the parent's rest): the last entry of a table
    // whose size is a few bytes short lies there.
    uint32_t getTrailingBytes() const { return trailingBytes_; }
    void setTrailingBytes(uint32_t bytes) { trailingBytes_ = bytes; }
    // Read from a damaged file as far as it goes: an entry count that runs
    // past the payload is taken down to the entries the payload holds.
    bool getReadsDamage() const { return readsDamage_; }
    void setReadsDamage(bool reads) { readsDamage_ = reads; }
    void setSkippedBytes(uint64_t bytes) { skippedBytes_ = bytes; }
    // Where diagnostics go (standard output unless the reader says otherwise).
    std::ostream& getLogStream() const { return *log_; }
    void setLogStream(std::ostream* log) { log_ = log; }

protected:
    Mpeg4NameValueElementVisitor& getDecoder() { return decoder_; }
    // Appends a field; the box owns it from then on.
    template <class Element>
    Element* addField(std::unique_ptr<Element> element) {
        Element* added = element.get();
        fields_.push_back(std::move(element));
        return added;
    }
    void addUInt8(const std::string& name);
    void addUInt16(const std::string& name);
    void addUInt24(const std::string& name);
    void addUInt32(const std::string& name);
    void addUInt64(const std::string& name);
    void addInt16(const std::string& name);
    void addInt32(const std::string& name);
    // 8.8 fixed point.
    void addFloat16(const std::string& name);
    // FloatNameValueElement of 4 bytes (16.16) or 2 bytes (8.8).
    void addFixed(const std::string& name, int32_t byteSize);
    UnsignedCharArrayNameValueElement* addBytes(const std::string& name, uint64_t size);
    BitArrayNameValueElement* addBits(const std::string& name, int64_t bitCount);
    // Payload bytes after the whole bytes decoded so far; 0 when none remain.
    uint64_t getRemainingBytes() const;
    // The entries to read of `count` of `entryBytes` bytes each: `count`
    // when they fit the payload left and its trailing bytes (entries that
    // reach into those are logged). Otherwise, reading damage, the entries
    // the payload holds, logged; else an errorStop
    // "mpeg4DataAlignmentError" naming this box.
    uint64_t fitEntryCount(uint64_t count, uint64_t entryBytes, const std::string& what) const;
    // "type at offset N": how messages name a box.
    std::string describe() const;

private:
    BoxList childList_;
    uint32_t trailingBytes_ = 0;
    bool readsDamage_ = false;
    int32_t nextFieldIndex_ = 0;
    std::vector<std::unique_ptr<NameValueElement>> fields_;
    bool parseable_ = true;
    Mpeg4NameValueElementVisitor decoder_;
    bool hasChildren_ = false;
    std::multimap<std::string, std::unique_ptr<Mpeg4Box>> descriptorMap_;
    std::vector<int32_t> fieldWidths_;
    std::multimap<std::string, std::unique_ptr<Mpeg4Box>> childMap_;
    uint64_t payloadSize_ = 0;
    uint64_t end_ = 0;
    uint64_t offset_ = 0;
    Mpeg4Box* parent_ = nullptr;
    std::string type_;
    uint32_t headerSize_ = 8;
    bool skip_ = false;
    uint64_t skippedBytes_ = 0;
    std::string className_;
    bool hasDescriptors_ = false;
    std::ostream* log_;
};

#endif
