#ifndef ZEMB_TOOLS_ZEMBDATABASE_H
#define ZEMB_TOOLS_ZEMBDATABASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/GraphNode.h"

class NameValue;
class XmlElementWriter;

// The root of the stored settings: its children are named values, at most one
// per name, in the order in which they were added (after a load, the order of
// the file). Names compare exactly, case included. The children are indexed
// by name, so that adding and finding a value does not walk the list and a
// file of many values loads in time linear in its length; a stored value's
// name does not change (nothing renames a value once it is stored).
//
// A named value is a graph object of well over a kilobyte, most of it the
// bookkeeping of its attribute elements, for a name and a value of a few
// bytes. A root made with Storage::texts (the settings database's own) keeps
// a plain value it is given (one of the five value classes as the loader or
// the database makes it) as its type, name and value alone, and makes the
// value's object only when the graph interface is asked for it
// (getGraphNode, getGraphNodes, findGraphNode); from then on that object is
// the value. Either way the graph interface behaves the same.
class ZembDatabase : public GraphNode {
public:
    static const std::string classType;  // "ZembDatabase"

    enum class Storage { objects, texts };

    explicit ZembDatabase(Storage storage = Storage::objects);
    ~ZembDatabase() override;

    // Takes ownership of the child in every case: a named value with a new
    // name is appended; a second value of a stored name, or an object that is
    // no named value, is deleted and the stored values stay as they were.
    // Objects nested inside a value are deleted. A value that is stored
    // already is left as it is.
    void addGraphNode(GraphNodePattern* child) override;
    // The first child of that name; throws MvcNotFoundException
    // "Failed to locate " + name when there is none.
    GraphNodePattern* getGraphNode(const std::string& name) override;
    // Hands the child back without deleting it, as the base class does.
    void removeGraphNode(GraphNodePattern* child) override;
    // Every value as an object, in order.
    GraphNodeList getGraphNodes() override;
    GraphNodePattern* findGraphNode(const std::string& name) override;

    // Position of the first child of that name, -1 when there is none.
    int indexOf(const std::string& name);
    // Takes the first child of that name out of the list and deletes it;
    // false when there is none.
    bool remove(const std::string& name);
    int count();

    // The stored value of that name, or null; never throws.
    NameValue* findValue(const std::string& name);

    // A value object of that class as a new one is, for a loader to fill:
    // a root keeping values as text keeps the last object of each class
    // whose value it took over, so that loading a file makes a handful of
    // objects rather than one per value. Null when there is none; the
    // caller owns the object.
    NameValue* takeSpare(const std::string& className);

    // The root and its values as elements, with the attributes that
    // GraphFactory::buildElement gives them, without making objects of the
    // values kept as text.
    void write(XmlElementWriter& writer);

private:
    struct Value {
        NameValue* object = nullptr;  // owned; null while kept as text
        std::string text;             // the "value" attribute's text
        int32_t number = 0;           // Int and Long
        float real = 0.0f;            // Float
        int8_t typeCode = 0;          // NameValueTypeCode
    };
    using Entry = std::pair<const std::string, Value>;

    Entry* find(const std::string& name);
    NameValue* objectOf(Entry& entry);
    // Keeps a plain value as text; false for a value that must stay an object.
    static bool keepAsText(NameValue& object, Value& value);
    void erase(Entry* entry);
    // Keeps a value object taken over as text, set back to a new one's state.
    void keepSpare(std::unique_ptr<GraphNodePattern> object, int typeCode);

    const Storage storage_;
    std::unordered_map<std::string, Value> values_;
    std::vector<Entry*> order_;
    std::unique_ptr<NameValue> spares_[5];  // by NameValueTypeCode
};

#endif
