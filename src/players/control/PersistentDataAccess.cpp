/*
 * Keeps named settings in one flat-file database and serves them as typed values through read,
 * write and remove. The helpers sort a value by its runtime class into flag, text, whole number or
 * float, and read and write refuse anything else before they take the lock. A read that finds
 * nothing usable falls back on the child node of the same name, else on a fixed default; a write
 * clears an entry of another type and tries again. The database opens in init or on first use, and
 * whoever calls database() must already hold the lock.
 */
#include "players/control/PersistentDataAccess.h"

#include "framework/NameValue.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "tools/FileUtility.h"
#include "tools/ZembFlatFileDb.h"

const std::string PersistentDataAccess::databaseFileName = "ZembPlayer.dbf";

namespace {

[[noreturn]] void unsupported(NameValue* value) {
    throw ZembException("PersistentDataAccess does not support object type:  " + value->getClassType());
}

// The built-in default of a value the database and the configuration lack.
void builtInDefault(NameValue* value) {
    if (auto* flag = dynamic_cast<BoolNameValue*>(value)) {
        flag->set(true);
    } else if (auto* text = dynamic_cast<StringNameValue*>(value)) {
        text->set(std::string());
    } else if (auto* number = dynamic_cast<IntNameValue*>(value)) {
        number->set(0);
    } else if (auto* real = dynamic_cast<FloatNameValue*>(value)) {
        real->set(0.0f);
    }
}

// Copies a configured default; a default of another class passes through
// its text form.
void copyDefault(NameValue* from, NameValue* to) {
    // Equal class types are what make the static_casts below valid, so this test must come first.
    // A text default "5" for an IntNameValue takes this branch and is handed over as text.
    if (from->getClassType() != to->getClassType()) {
        to->setValueText(from->getValueText());
    } else if (auto* flag = dynamic_cast<BoolNameValue*>(to)) {
        flag->set(static_cast<BoolNameValue*>(from)->get());
    } else if (auto* text = dynamic_cast<StringNameValue*>(to)) {
        text->set(static_cast<StringNameValue*>(from)->get());
    } else if (auto* number = dynamic_cast<IntNameValue*>(to)) {
        number->set(static_cast<IntNameValue*>(from)->get());
    } else if (auto* real = dynamic_cast<FloatNameValue*>(to)) {
        real->set(static_cast<FloatNameValue*>(from)->get());
    }
}

bool isSupported(NameValue* value) {
    return dynamic_cast<BoolNameValue*>(value) != nullptr || dynamic_cast<StringNameValue*>(value) != nullptr ||
           dynamic_cast<IntNameValue*>(value) != nullptr || dynamic_cast<FloatNameValue*>(value) != nullptr;
}

void requireValue(NameValue* value, const char* operation) {
    if (value == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 std::string("PersistentDataAccess::") + operation + " without a value");
    }
}

}  // namespace

PersistentDataAccess::PersistentDataAccess() : databaseName_("databaseName", defaultDatabaseName()) {
    setClassType("PersistentDataAccess");
    addAttribute(&databaseName_);
}

PersistentDataAccess::PersistentDataAccess(const std::string& path) : PersistentDataAccess() {
    databaseName_.setValue(path);
    // Inside a constructor the virtual call runs this class's init, not one that a subclass
    // overrides.
    init();
}

PersistentDataAccess::~PersistentDataAccess() = default;

std::string PersistentDataAccess::defaultDatabaseName() {
    return FileUtility::getHomeDirectory() + FileUtility::getFileSeparator() + databaseFileName;
}

void PersistentDataAccess::init() {
    Hold held = hold();
    open();
}

void PersistentDataAccess::open() {
    path_ = databaseName_.getValue();
    // On a second init the old database object is destroyed here, so a reference from database()
    // is good only while the lock is held.
    database_ = std::make_unique<ZembFlatFileDb>(path_);
}

ZembFlatFileDb& PersistentDataAccess::database() {
    // An object wired by hand may be used before anyone called init.
    if (!database_) open();
    return *database_;
}

std::string PersistentDataAccess::getDatabasePath() {
    Hold held = hold();
    return path_;
}

void PersistentDataAccess::read(NameValue* value) {
    // Both checks run before database(), so a refused value never opens the file; null goes first
    // because unsupported() dereferences the pointer.
    requireValue(value, "read");
    if (!isSupported(value)) unsupported(value);
    Hold held = hold();
    ZembFlatFileDb& db = database();
    const std::string name = value->getName();
    try {
        if (auto* flag = dynamic_cast<BoolNameValue*>(value)) {
            flag->set(db.getBool(name));
        } else if (auto* text = dynamic_cast<StringNameValue*>(value)) {
            text->set(db.getString(name));
        } else if (auto* number = dynamic_cast<IntNameValue*>(value)) {
            number->set(db.getInt(name));
        } else if (auto* real = dynamic_cast<FloatNameValue*>(value)) {
            real->set(db.getFloat(name));
        }
    } catch (const MvcNotFoundException&) {
        readDefault(value);
    } catch (const MvcInvalidTypeException&) {
        // Unlike a missing name, a clash of types is logged. Other exceptions of the database pass
        // to the caller.
        writeProcessLog("PersistentDataAccess::read the stored " + name + " is no " + value->getClassType() +
                   "; its default is used");
        readDefault(value);
    }
}

void PersistentDataAccess::readDefault(NameValue* value) {
    auto* configured = dynamic_cast<NameValue*>(getGraphNode(value->getName()));
    // A value that is itself the child of that name would only be copied onto itself and keep its
    // old content, so it gets the built-in default instead. A node that is no NameValue ends up
    // there too, since the cast gives null.
    if (configured != nullptr && configured != value) {
        copyDefault(configured, value);
    } else {
        builtInDefault(value);
    }
}

void PersistentDataAccess::write(NameValue* value) {
    requireValue(value, "write");
    if (!isSupported(value)) unsupported(value);
    Hold held = hold();
    ZembFlatFileDb& db = database();
    const std::string name = value->getName();
    // A lambda because it may run twice; each run reads the value anew and picks the setter by
    // class.
    auto store = [&] {
        if (auto* flag = dynamic_cast<BoolNameValue*>(value)) {
            db.setBool(name, flag->get());
        } else if (auto* text = dynamic_cast<StringNameValue*>(value)) {
            db.setString(name, text->get());
        } else if (auto* number = dynamic_cast<IntNameValue*>(value)) {
            db.setInt(name, number->get());
        } else if (auto* real = dynamic_cast<FloatNameValue*>(value)) {
            db.setFloat(name, real->get());
        }
    };
    try {
        store();
    } catch (const MvcInvalidTypeException&) {
        // A value of another type under this name can only be damage; the
        // value written now is what the player means to keep.
        writeProcessLog("PersistentDataAccess::write replaces the stored " + name + " of another type");
        // The old entry has to go before the second try, or the setter would meet the same clash.
        // With text stored under the name and an IntNameValue of 5, setInt throws, the text is
        // removed and setInt runs again with 5. A failure of this second try reaches the caller.
        db.remove(name);
        store();
    }
}

void PersistentDataAccess::remove(const std::string& name) {
    Hold held = hold();
    database().remove(name);
}

void PersistentDataAccess::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    (void)linkName;
    (void)object;
}
