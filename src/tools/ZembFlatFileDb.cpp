#include "tools/ZembFlatFileDb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "ZembCipherSettings.h"
#include "framework/NameValue.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"
#include "tools/AtomicFileWriter.h"
#include "tools/ZembDatabaseException.h"
#include "tools/ZembLock.h"

const std::string ZembFlatFileDb::emptyDatabaseName = "FlatFileDb";
const std::string ZembFlatFileDb::algorithm = "SHARK";
const std::string ZembFlatFileDb::damagedSuffix = ".damaged";

namespace {

struct FileContent {
    // unusable: there is a file, but not one to read or replace (a FIFO, a
    // device, a folder, a link that is not followed); unreadable: a regular
    // file that cannot be read.
    enum Status { missing, read, unusable, unreadable, tooLarge } status = missing;
    std::string text;
    std::string error;
};

// Tells a missing file (an empty database) from one that is there but cannot
// be read: the second must not be replaced as if it had never existed.
FileContent readSettingsFile(const std::string& path) {
    FileContent content;
    // The file a write would replace, through the links a write follows.
    const AtomicFileWriter::Destination destination = AtomicFileWriter::destinationOf(path);
    if (!destination.refusal.empty()) {
        content.status = FileContent::unusable;
        content.error = destination.refusal;
        return content;
    }
    // Opened without waiting and without following a link that took the
    // file's place since: a FIFO there would otherwise hold the player's start
    // until someone wrote to it. It is refused below.
    const int fd = ::open(destination.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return content;
        content.status = FileContent::unreadable;
        content.error = std::strerror(errno);
        return content;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        content.status = FileContent::unreadable;
        content.error = std::strerror(errno);
        ::close(fd);
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.status = FileContent::unusable;
        content.error = destination.path + " is " + AtomicFileWriter::kindOf(info.st_mode) + ", not a regular file";
        ::close(fd);
        return content;
    }
    const auto tooLarge = [&content, fd] {
        content.status = FileContent::tooLarge;
        content.error = "it is larger than the " + std::to_string(ZembFlatFileDb::maxFileBytes >> 20) +
                        " MiB a settings file may hold";
        ::close(fd);
        return content;
    };
    if (static_cast<std::uintmax_t>(info.st_size) > ZembFlatFileDb::maxFileBytes) return tooLarge();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Read into a text of the file's size rather than one grown by doubling.
    if (info.st_size > 0) content.text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            content.status = FileContent::unreadable;
            content.error = std::strerror(errno);
            ::close(fd);
            return content;
        }
        // A file that grows while it is read is held to the same bound.
        if (content.text.size() + static_cast<std::size_t>(got) > ZembFlatFileDb::maxFileBytes) return tooLarge();
        content.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    content.status = FileContent::read;
    return content;
}

}  // namespace

ZembFlatFileDb::ZembFlatFileDb(const std::string& path) : path_(path) {
    std::unique_ptr<rpk::Key> readingKey = keyUtility_.makeKey(ZembCipherSettings::databaseKeyText);
    writingKey_ = keyUtility_.makePublicKey(*readingKey);
    graphFactory_.addFactory(this);
    graphFactory_.addFactory(&valueFactory_);
    // The values are made as the text is read, with no tree of it in between.
    graphFactory_.setStreamingLoad(true);
    graphFactory_.setStartTagLimits({maxTagBytes, maxTagAttributes});
    load(*readingKey);
}

ZembFlatFileDb::~ZembFlatFileDb() = default;

GraphNodePattern* ZembFlatFileDb::create(const std::string& className) {
    if (className == ZembDatabase::classType) {
        auto* root = new ZembDatabase(ZembDatabase::Storage::texts);
        // The document's own root is made first; a root nested in it is
        // dropped when it is handed to that one.
        if (reading_ && loadingRoot_ == nullptr) loadingRoot_ = root;
        return root;
    }
    // While a file is read, the value object that the root took over last
    // is filled again; else the value factory makes a new one.
    if (reading_ && loadingRoot_ != nullptr) return loadingRoot_->takeSpare(className);
    return nullptr;
}

// --- reading ---------------------------------------------------------------

void ZembFlatFileDb::load(const rpk::Key& readingKey) {
    FileContent file = readSettingsFile(path_);
    if (file.status == FileContent::missing || (file.status == FileContent::read && file.text.empty())) {
        startEmpty();
        return;
    }
    if (file.status == FileContent::unusable) {
        reportUnusableFile(file.error, false);
        return;
    }
    if (file.status == FileContent::unreadable) {
        keepDamagedFile("it cannot be read: " + file.error);
        return;
    }
    if (file.status == FileContent::tooLarge) {
        keepDamagedFile(file.error);
        return;
    }
    try {
        std::string plainText = cipher_.decryptText(file.text, readingKey, algorithm);
        std::string().swap(file.text);  // not needed while the values are made
        std::unique_ptr<GraphNodePattern> loaded;
        {
            // The root being loaded lives only as long as the load, unless
            // the load hands it over.
            struct Reading {
                ZembFlatFileDb& db;
                explicit Reading(ZembFlatFileDb& database) : db(database) { db.reading_ = true; }
                ~Reading() {
                    db.reading_ = false;
                    db.loadingRoot_ = nullptr;
                }
            } reading(*this);
            loaded.reset(graphFactory_.loadString(plainText));
        }
        auto* root = dynamic_cast<ZembDatabase*>(loaded.get());
        if (root == nullptr) {
            keepDamagedFile("it holds no settings database");
            return;
        }
        loaded.release();
        root_.reset(root);
    } catch (const ZembException& e) {
        keepDamagedFile(e.getMessage());
    } catch (const std::exception& e) {
        keepDamagedFile(e.what());
    }
}

void ZembFlatFileDb::startEmpty() {
    root_ = std::make_unique<ZembDatabase>(ZembDatabase::Storage::texts);
    root_->setName(emptyDatabaseName);
}

void ZembFlatFileDb::keepDamagedFile(const std::string& reason) { reportUnusableFile(reason, true); }

void ZembFlatFileDb::reportUnusableFile(const std::string& reason, bool keptAtNextChange) {
    startEmpty();
    damagedFileInPlace_ = keptAtNextChange;
    // One line for the log, whatever the parser's report holds.
    std::string oneLine = reason;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // What the next change does: a file that is no settings file at all (a
    // FIFO, a device, a folder) is not the player's to move or replace, and
    // every write fails while it is there.
    loadError_ = "Settings file " + path_ + " is not usable (" + oneLine + "); starting with empty settings, " +
                 (keptAtNextChange ? "the file is kept as " + getDamagedCopyPath() + " at the next change"
                                   : "which are not saved: the player neither reads nor replaces what is there");
    std::cerr << loadError_ << std::endl;
    // Made for its log entry; the program goes on.
    ZembDatabaseException logged(ExceptionType::errorWarning, ZembDatabaseException::fileNotRead, loadError_);
}

// --- writing ---------------------------------------------------------------

int ZembFlatFileDb::tubSizeFor(std::size_t textLength) {
    const std::size_t cap = static_cast<std::size_t>(CryptUtility::maxTubSize);
    if (textLength >= cap) return CryptUtility::maxTubSize;
    std::size_t size = textLength + 1;
    if (size % 2 != 0) ++size;
    return static_cast<int>(std::min(size, cap));
}

std::string ZembFlatFileDb::plainText(std::size_t limit, std::size_t tagLimit) {
    // The text GraphFactory::buildElement makes of the root, written straight
    // from the values rather than through a tree of them.
    XmlElementWriter writer(limit, tagLimit);
    root_->write(writer);
    return writer.take();
}

void ZembFlatFileDb::write() {
    // The next start would refuse a larger file, or a larger tag, and lose
    // every setting: the file that it reads stays as it is. The cipher text
    // is longer than the plain text, so a plain text beyond the limit is not
    // even finished (a value read from a file may take up to six times its
    // room once written).
    const std::string tooLarge = "the settings would not fit in a file the player reads (" +
                                 std::to_string(maxFileBytes >> 20) + " MiB, " + std::to_string(maxTagBytes >> 20) +
                                 " MiB a value)";
    std::string text;
    try {
        text = plainText(maxFileBytes, maxTagBytes);
    } catch (const std::length_error&) {
        writeFailed(tooLarge);
    }
    const std::string cipherText = cipher_.encryptString(*writingKey_, text, ZembCipherSettings::databaseSeedText,
                                                         algorithm, tubSizeFor(text.size()));
    if (cipherText.size() > maxFileBytes) writeFailed(tooLarge);
    const AtomicFileWriter::Result result =
        AtomicFileWriter::replace(path_, cipherText, fileMode, damagedFileInPlace_ ? damagedSuffix : "");
    if (!result.written) writeFailed(result.error);
    damagedFileInPlace_ = false;
}

void ZembFlatFileDb::writeFailed(const std::string& reason) {
    std::cerr << "Cant write : " << path_ << std::endl;
    throw ZembDatabaseException(ExceptionType::errorStop, ZembDatabaseException::fileNotWritten,
                                "Cant write : " + path_ + " (" + reason + ")");
}

void ZembFlatFileDb::save() {
    ZembLock lock(&mutex_);
    write();
}

// --- typed access ----------------------------------------------------------

void ZembFlatFileDb::checkType(int typeCode, NameValue* value) {
    if (value == nullptr || value->getTypeCode() != typeCode) {
        throw MvcInvalidTypeException("Requested element is not valid");
    }
}

template <class T, int Code, class V>
void ZembFlatFileDb::addValue(const std::string& name, const V& value) {
    auto* added = new T();
    added->setName(name);
    added->set(value);
    // The root keeps a value already stored under the name and deletes this one.
    root_->addGraphNode(added);
    write();
}

template <class T, int Code, class V>
void ZembFlatFileDb::setValue(const std::string& name, const V& value) {
    GraphNodePattern* stored = nullptr;
    try {
        stored = root_->getGraphNode(name);
    } catch (const MvcNotFoundException&) {
        addValue<T, Code>(name, value);
        return;
    }
    auto* named = dynamic_cast<NameValue*>(stored);
    checkType(Code, named);
    static_cast<T*>(named)->set(value);
    write();
}

template <class T, int Code>
auto ZembFlatFileDb::getValue(const std::string& name) -> decltype(std::declval<T&>().get()) {
    auto* named = dynamic_cast<NameValue*>(root_->getGraphNode(name));
    checkType(Code, named);
    return static_cast<T*>(named)->get();
}

void ZembFlatFileDb::addString(const std::string& name, const std::string& value) {
    ZembLock lock(&mutex_);
    addValue<StringNameValue, NameValueTypeCode::String>(name, value);
}
void ZembFlatFileDb::addBool(const std::string& name, bool value) {
    ZembLock lock(&mutex_);
    addValue<BoolNameValue, NameValueTypeCode::Bool>(name, value);
}
void ZembFlatFileDb::addInt(const std::string& name, int32_t value) {
    ZembLock lock(&mutex_);
    addValue<IntNameValue, NameValueTypeCode::Int>(name, value);
}
void ZembFlatFileDb::addLong(const std::string& name, int32_t value) {
    ZembLock lock(&mutex_);
    addValue<LongNameValue, NameValueTypeCode::Long>(name, value);
}
void ZembFlatFileDb::addFloat(const std::string& name, float value) {
    ZembLock lock(&mutex_);
    addValue<FloatNameValue, NameValueTypeCode::Float>(name, value);
}

void ZembFlatFileDb::setString(const std::string& name, const std::string& value) {
    ZembLock lock(&mutex_);
    setValue<StringNameValue, NameValueTypeCode::String>(name, value);
}
void ZembFlatFileDb::setBool(const std::string& name, bool value) {
    ZembLock lock(&mutex_);
    setValue<BoolNameValue, NameValueTypeCode::Bool>(name, value);
}
void ZembFlatFileDb::setInt(const std::string& name, int32_t value) {
    ZembLock lock(&mutex_);
    setValue<IntNameValue, NameValueTypeCode::Int>(name, value);
}
void ZembFlatFileDb::setLong(const std::string& name, int32_t value) {
    ZembLock lock(&mutex_);
    setValue<LongNameValue, NameValueTypeCode::Long>(name, value);
}
void ZembFlatFileDb::setFloat(const std::string& name, float value) {
    ZembLock lock(&mutex_);
    setValue<FloatNameValue, NameValueTypeCode::Float>(name, value);
}

std::string ZembFlatFileDb::getString(const std::string& name) {
    ZembLock lock(&mutex_);
    return getValue<StringNameValue, NameValueTypeCode::String>(name);
}
bool ZembFlatFileDb::getBool(const std::string& name) {
    ZembLock lock(&mutex_);
    return getValue<BoolNameValue, NameValueTypeCode::Bool>(name);
}
int32_t ZembFlatFileDb::getInt(const std::string& name) {
    ZembLock lock(&mutex_);
    return getValue<IntNameValue, NameValueTypeCode::Int>(name);
}
int32_t ZembFlatFileDb::getLong(const std::string& name) {
    ZembLock lock(&mutex_);
    return getValue<LongNameValue, NameValueTypeCode::Long>(name);
}
float ZembFlatFileDb::getFloat(const std::string& name) {
    ZembLock lock(&mutex_);
    return getValue<FloatNameValue, NameValueTypeCode::Float>(name);
}

void ZembFlatFileDb::remove(const std::string& name) {
    ZembLock lock(&mutex_);
    root_->remove(name);
    write();
}

bool ZembFlatFileDb::isEmpty() {
    ZembLock lock(&mutex_);
    return root_->count() == 0;
}

int ZembFlatFileDb::count() {
    ZembLock lock(&mutex_);
    return root_->count();
}

bool ZembFlatFileDb::hasLoadError() {
    ZembLock lock(&mutex_);
    return !loadError_.empty();
}

std::string ZembFlatFileDb::getLoadError() {
    ZembLock lock(&mutex_);
    return loadError_;
}

std::string ZembFlatFileDb::getDamagedCopyPath() const {
    return AtomicFileWriter::destinationOf(path_).path + damagedSuffix;
}

std::string ZembFlatFileDb::getPlainText() {
    ZembLock lock(&mutex_);
    return plainText();
}
