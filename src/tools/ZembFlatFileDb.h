#ifndef ZEMB_TOOLS_ZEMBFLATFILEDB_H
#define ZEMB_TOOLS_ZEMBFLATFILEDB_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/GraphNodeFactory.h"
#include "framework/NameValueFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "tools/Mutex.h"
#include "tools/ZembDatabase.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"

class NameValue;

// The user's stored settings: one named value per setting, kept in one
// enciphered file that is read when the database is made and rewritten whole
// after every change.
//
// The file is the base64url text of a cipher stream ("SHARK", the database
// key of the build) whose plain text is the XML of the root, for example
//   <ZembDatabase name="FlatFileDb"><IntNameValue name="Volume" value="80"/></ZembDatabase>
// It is read with a restricted graph factory that can make nothing but the
// root and named values, and takes every attribute value literally. The
// values are made as the text is parsed and kept by the root as their type,
// name and value text (ZembDatabase::Storage::texts); the file is written
// straight from them. So the memory of a file of many values is a small
// multiple of its size: nothing caps their number.
//
// Writing: the new file is written beside the old one under a temporary name
// with mode 0600, flushed and renamed over it, so the old file survives any
// failed write. A path that is a symbolic link (the user's, or root's) is
// written through: the file it leads to is replaced and the link stays. A failed write prints "Cant write : " and the path on
// standard error and throws ZembDatabaseException (id fileNotWritten); the
// change stays in memory and reaches the file with the next successful write.
// A file larger than the next start reads is not written at all: it would
// lose every setting.
//
// Reading: a missing or empty file gives an empty database named
// "FlatFileDb" and creates nothing until the first change. The player writes
// UTF-8 without a document type and with small tags: a file that declares a
// document type, or holds a tag beyond maxTagBytes or maxTagAttributes, is
// refused before its markup is parsed, so that no file costs more than a
// small multiple of its size. A file that
// exists but cannot be read, deciphered or loaded does not stop the program:
// the database starts empty, the failure is printed on standard error and
// logged, hasLoadError() answers true, and the file is left as it is until
// the first successful write moves it aside to path + ".damaged". What is
// no file at all (a FIFO, a device, a folder, a link of another user or
// links in a loop) is neither read (a FIFO is never waited on) nor replaced:
// every write fails while it is there.
//
// Every operation holds the database's lock, so one object may be shared by
// threads; two objects on one file each rewrite it from their own values.
class ZembFlatFileDb : public GraphNodeFactory {
public:
    static const std::string emptyDatabaseName;  // "FlatFileDb"
    static const std::string algorithm;          // "SHARK"
    static const std::string damagedSuffix;      // ".damaged"
    static constexpr mode_t fileMode = 0600;
    // The player writes a few kilobytes; a file of values costs about five
    // times its size once loaded, so a larger file is not read at all.
    static constexpr std::size_t maxFileBytes = std::size_t{16} << 20;
    // The player writes each value as one tag of two attributes, a name and a
    // value of a few hundred bytes; a larger tag costs the parser many times
    // its size before it is read, and is refused while the file is measured.
    static constexpr std::size_t maxTagBytes = std::size_t{1} << 20;
    static constexpr std::size_t maxTagAttributes = 64;

    // Reads the file at path. Throws only when the built-in key is unusable.
    explicit ZembFlatFileDb(const std::string& path);
    // Writes nothing.
    ~ZembFlatFileDb() override;

    // "ZembDatabase" makes a new root. While the constructor reads the file,
    // a value class gives the loading root's spare object of that class
    // (ZembDatabase::takeSpare) if it has one; otherwise, and at any other
    // time, null.
    GraphNodePattern* create(const std::string& className) override;

    // Store a new value and write the file. A stored value of that name, of
    // whatever type, is kept unchanged (the file is written all the same).
    void addString(const std::string& name, const std::string& value);
    void addBool(const std::string& name, bool value);
    void addInt(const std::string& name, int32_t value);
    void addLong(const std::string& name, int32_t value);
    void addFloat(const std::string& name, float value);

    // Change the stored value, or add it when the name is new; write the
    // file. A value stored with another type throws MvcInvalidTypeException
    // "Requested element is not valid" and changes and writes nothing.
    void setString(const std::string& name, const std::string& value);
    void setBool(const std::string& name, bool value);
    void setInt(const std::string& name, int32_t value);
    void setLong(const std::string& name, int32_t value);
    void setFloat(const std::string& name, float value);

    // The stored value. An absent name throws MvcNotFoundException
    // "Failed to locate " + name; another type MvcInvalidTypeException.
    std::string getString(const std::string& name);
    bool getBool(const std::string& name);
    int32_t getInt(const std::string& name);
    int32_t getLong(const std::string& name);
    float getFloat(const std::string& name);

    // Removes the value of that name (if any) and writes the file.
    void remove(const std::string& name);
    // Writes the whole file from the values in memory.
    void save();
    // Throws MvcInvalidTypeException "Requested element is not valid" unless
    // the value exists and has the type code (NameValueTypeCode).
    static void checkType(int typeCode, NameValue* value);
    bool isEmpty();
    int count();

    const std::string& getPath() const { return path_; }
    // The file existed but could not be read back; the message says why.
    bool hasLoadError();
    std::string getLoadError();
    // Where the next change keeps a damaged file: beside the file that the
    // path leads to, through its symbolic links.
    std::string getDamagedCopyPath() const;
    // The plain text that the next write enciphers.
    std::string getPlainText();

    // The tub size that enciphers a plain text of this length as one tub:
    // the smallest even number above the length, capped at what the tub
    // length field can hold (a longer text is written as several tubs).
    static int tubSizeFor(std::size_t textLength);

private:
    void load(const rpk::Key& readingKey);
    void startEmpty();
    void keepDamagedFile(const std::string& reason);
    // Starts empty and says why; keptAtNextChange: the next change moves the
    // file aside, else no change is written while it is there.
    void reportUnusableFile(const std::string& reason, bool keptAtNextChange);
    void write();
    [[noreturn]] void writeFailed(const std::string& reason);
    // Throws std::length_error when the text, or one tag of it, grows beyond
    // its limit (0: none).
    std::string plainText(std::size_t limit = 0, std::size_t tagLimit = 0);
    template <class T, int Code, class V>
    void addValue(const std::string& name, const V& value);
    template <class T, int Code, class V>
    void setValue(const std::string& name, const V& value);
    template <class T, int Code>
    auto getValue(const std::string& name) -> decltype(std::declval<T&>().get());

    // The factory outlives the graph factory that asks it.
    NameValueFactory valueFactory_;
    RestrictedGraphFactory graphFactory_;
    std::unique_ptr<ZembDatabase> root_;
    std::string path_;
    KeyUtility keyUtility_;
    std::unique_ptr<rpk::Key> writingKey_;
    CryptUtility cipher_;
    Mutex mutex_;
    std::string loadError_;
    // While the constructor reads the file: the root it is loaded into.
    bool reading_ = false;
    ZembDatabase* loadingRoot_ = nullptr;
    // A damaged file still at path, to be moved aside by the next write.
    bool damagedFileInPlace_ = false;
};

#endif
