#ifndef ZEMB_PLAYERS_CONTROL_PERSISTENTDATAACCESS_H
#define ZEMB_PLAYERS_CONTROL_PERSISTENTDATAACCESS_H

#include <memory>
#include <mutex>
#include <string>

#include "framework/GraphNode.h"
#include "framework/NameValueElement.h"

class NameValue;
class ZembFlatFileDb;

// The models' one road to the settings database ("databaseName", by default
// HOME/.zembPlayer/ZembPlayer.dbf). It reads a stored value into a named
// value (BoolNameValue, StringNameValue, IntNameValue, FloatNameValue) and
// writes one back; every write rewrites the file at once.
//
// A value the database does not hold takes the value of this object's child
// of the same name (the configured defaults), else true for a flag, the empty
// text or 0. A stored value of another type than the one asked for, as a
// damaged or hand-edited file may hold, is treated as missing when read and
// is replaced when written, so a bad value never stops the player.
//
// Every operation holds one lock, and `hold` lets a model keep it across
// several reads and writes that belong together, so the models, the HTTP
// thread and the view's preference saves never interleave on the shared
// file. The lock is recursive; never fire an event while holding it.
class PersistentDataAccess : public GraphNode {
public:
    static const std::string databaseFileName;  // "ZembPlayer.dbf"
    using Hold = std::unique_lock<std::recursive_mutex>;

    PersistentDataAccess();
    // Opens the database at the path at once.
    explicit PersistentDataAccess(const std::string& path);
    ~PersistentDataAccess() override;

    // Opens the database named by "databaseName".
    void init() override;

    // Fills the value from the database or from the defaults; any class but
    // the four above throws "PersistentDataAccess does not support object
    // type:  " and the class type, and leaves the value as it was.
    void read(NameValue* value);
    // Stores the value under its name; the same classes as `read`. A failed
    // file write throws ZembDatabaseException and keeps the value in memory.
    void write(NameValue* value);
    void remove(const std::string& name);

    // Keeps the lock until the result goes.
    Hold hold() { return Hold(lock_); }

    // Takes no links and refuses none.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // The path of the open database (empty until opened).
    std::string getDatabasePath();
    // HOME/.zembPlayer/ZembPlayer.dbf.
    static std::string defaultDatabaseName();

private:
    ZembFlatFileDb& database();
    void open();
    void readDefault(NameValue* value);

    StringNameValueElement databaseName_;
    std::string path_;
    std::unique_ptr<ZembFlatFileDb> database_;
    std::recursive_mutex lock_;
};

#endif
