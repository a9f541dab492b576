#ifndef ZEMB_FRAMEWORK_RAWXML_H
#define ZEMB_FRAMEWORK_RAWXML_H

// The finished text of XmlUtility::writeNode: an owned copy of the bytes,
// followed by one NUL that the size does not count.
class RawXml {
public:
    RawXml(const char* bytes, int size);
    virtual ~RawXml();
    RawXml(const RawXml&) = delete;
    RawXml& operator=(const RawXml&) = delete;

    char* getData() const { return data_; }
    int getSize() const { return size_; }
    void setSize(int size) { size_ = size; }
    // Takes over an array made with new[]; frees the one held.
    void setData(char* data);

private:
    char* data_;
    int size_;
};

#endif
