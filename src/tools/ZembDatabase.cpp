/*
 * Keeps named values in the order they were added and writes them out as XML. values_ finds an
 * entry by name while order_ holds pointers to the same entries, so the two must change together.
 * An entry holds either a NameValue object, which the database owns, or just a type code and the
 * content. objectOf turns the second form into the first when a caller needs an object, and
 * nothing turns it back. None of the functions takes a lock, so callers must keep threads apart.
 */
#include "tools/ZembDatabase.h"

#include <algorithm>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "framework/NameValue.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"

const std::string ZembDatabase::classType = "ZembDatabase";

namespace {

// The type code is the index, unchecked: callers pass String to Float only, and the order of the
// names must match NameValueTypeCode and the classes in keepAsText.
const std::string& valueClassType(int typeCode) {
    static const std::string names[] = {"StringNameValue", "IntNameValue", "LongNameValue", "BoolNameValue",
                                        "FloatNameValue"};
    return names[typeCode];
}

}  // namespace

// write uses this class type as the name of the root element.
ZembDatabase::ZembDatabase(Storage storage) : storage_(storage) { setClassType(classType); }

ZembDatabase::~ZembDatabase() {
    // The object is null for a value kept as text, and deleting null does nothing.
    for (Entry* entry : order_) delete entry->second.object;
}

ZembDatabase::Entry* ZembDatabase::find(const std::string& name) {
    const auto found = values_.find(name);
    return found != values_.end() ? &*found : nullptr;
}

bool ZembDatabase::keepAsText(NameValue& object, Value& value) {
    // Only what a value made by the loader or the database looks like: any
    // other state (a tag, a prefix, links, further attributes, a class of
    // its own) lives in its object alone.
    static const std::string defaultNameSpace = GraphNode().getNameSpace();
    static const std::type_index classes[] = {typeid(StringNameValue), typeid(IntNameValue), typeid(LongNameValue),
                                              typeid(BoolNameValue), typeid(FloatNameValue)};
    const int code = object.getTypeCode();
    // Comes first because the code indexes both tables in the next test.
    if (code < NameValueTypeCode::String || code > NameValueTypeCode::Float) return false;
    if (std::type_index(typeid(object)) != classes[code] || object.getClassType() != valueClassType(code) ||
        !object.getPrefix().empty() || object.getNameSpace() != defaultNameSpace || object.getTag() != 0 ||
        object.getAttributes().size() != 2 || !object.getNamedObjects()->empty()) {
        return false;
    }
    value.typeCode = static_cast<int8_t>(code);
    // write puts this text out without making an object, so it is taken for every type; number and
    // real are what objectOf later restores the value from.
    value.text = object.getValueText();
    switch (code) {
        case NameValueTypeCode::String: value.text = static_cast<StringNameValue&>(object).get(); break;
        case NameValueTypeCode::Int: value.number = static_cast<IntNameValue&>(object).get(); break;
        case NameValueTypeCode::Long: value.number = static_cast<LongNameValue&>(object).get(); break;
        case NameValueTypeCode::Bool: value.number = static_cast<BoolNameValue&>(object).get() ? 1 : 0; break;
        default: value.real = static_cast<FloatNameValue&>(object).get(); break;
    }
    return true;
}

// Makes the object on the first request and answers the same one from then on. The database still
// owns it, so a caller may change it but not delete it; write reads the object from now on, so
// such changes are written.
NameValue* ZembDatabase::objectOf(Entry& entry) {
    Value& value = entry.second;
    if (value.object != nullptr) return value.object;
    std::unique_ptr<NameValue> object;
    switch (value.typeCode) {
        case NameValueTypeCode::String: {
            auto* text = new StringNameValue();
            object.reset(text);
            text->set(value.text);
            break;
        }
        case NameValueTypeCode::Int: {
            auto* number = new IntNameValue();
            object.reset(number);
            number->set(value.number);
            break;
        }
        case NameValueTypeCode::Long: {
            auto* wide = new LongNameValue();
            object.reset(wide);
            wide->set(value.number);
            break;
        }
        case NameValueTypeCode::Bool: {
            auto* truth = new BoolNameValue();
            object.reset(truth);
            truth->set(value.number != 0);
            break;
        }
        default: {
            auto* real = new FloatNameValue();
            object.reset(real);
            real->set(value.real);
            break;
        }
    }
    object->setName(entry.first);
    value.object = object.release();
    // The object now holds the content; swapping with an empty string gives the text's memory
    // back, which clear() need not do.
    std::string().swap(value.text);
    return value.object;
}

// Takes ownership of the child in every case but null: it may be stored, deleted or kept as a
// spare, so a caller must look the value up again instead of using its old pointer.
void ZembDatabase::addGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    const std::string name = child->getName();
    Entry* stored = find(name);
    // The very value stored under its name: nothing to add, nothing to delete.
    if (stored != nullptr && stored->second.object == child) return;
    std::unique_ptr<GraphNodePattern> owned(child);
    // Only named values are settings; anything else a file may describe is
    // dropped here so the get and set operations never meet it.
    auto* value = dynamic_cast<NameValue*>(child);
    // The first value under a name wins: adding "volume" as 3 and then as 5 keeps 3, and `owned`
    // deletes the second object on this return.
    if (value == nullptr || stored != nullptr) return;
    // A value holds nothing but its name and value; whatever a file nested
    // inside it would otherwise be written back with it for ever.
    for (GraphNodePattern* nested : child->getGraphNodes()) {
        child->removeGraphNode(nested);
        delete nested;
    }
    Value kept;
    if (storage_ == Storage::objects || !keepAsText(*value, kept)) {
        kept = Value();
        kept.object = value;
        owned.release();
    }
    // Both are read before `kept` is moved into the map.
    const int typeCode = kept.typeCode;
    const bool keptAsText = kept.object == nullptr;
    // The name was not found above, so emplace inserts a new entry, and order_ points at the entry
    // inside the map, not at a copy.
    order_.push_back(&*values_.emplace(name, std::move(kept)).first);
    if (keptAsText) keepSpare(std::move(owned), typeCode);
}

// Keeps a value object whose content now lives in its entry, for takeSpare to hand out again
// instead of a new one. The casts rely on keepAsText having matched the type code to the exact
// class.
void ZembDatabase::keepSpare(std::unique_ptr<GraphNodePattern> object, int typeCode) {
    // keepAsText took only objects that differ from a new one in their name
    // and value, so setting those two back gives a new object's state.
    static const std::string defaultName = GraphNode().getName();
    auto* value = static_cast<NameValue*>(object.get());
    value->setName(defaultName);
    switch (typeCode) {
        case NameValueTypeCode::String: static_cast<StringNameValue*>(value)->set(""); break;
        case NameValueTypeCode::Int: static_cast<IntNameValue*>(value)->set(0); break;
        case NameValueTypeCode::Long: static_cast<LongNameValue*>(value)->set(0); break;
        case NameValueTypeCode::Bool: static_cast<BoolNameValue*>(value)->set(false); break;
        default: static_cast<FloatNameValue*>(value)->set(0.0f); break;
    }
    // There is one place for each type, so a spare already waiting there is deleted.
    spares_[typeCode].reset(static_cast<NameValue*>(object.release()));
}

// The caller owns the spare it gets. Null means that the class is not one of the five value types
// or that no spare is waiting, so the caller must be ready to make its own object.
NameValue* ZembDatabase::takeSpare(const std::string& className) {
    for (int code = NameValueTypeCode::String; code <= NameValueTypeCode::Float; ++code) {
        if (className == valueClassType(code)) return spares_[code].release();
    }
    return nullptr;
}

// Throws for an unknown name, where findValue and findGraphNode answer null.
GraphNodePattern* ZembDatabase::getGraphNode(const std::string& name) {
    if (Entry* entry = find(name)) return objectOf(*entry);
    throw MvcNotFoundException("Failed to locate " + name);
}

void ZembDatabase::erase(Entry* entry) {
    // order_ goes first, while the entry still exists; after the next line the pointer is
    // dangling. Later values move up: with a, b and c stored, erasing b gives c the index 1.
    order_.erase(std::find(order_.begin(), order_.end(), entry));
    values_.erase(entry->first);
}

// Matches the object itself and not just its name, so another object with the same name removes
// nothing. The child is not deleted: it passes to the caller, unlike in `remove`. It must still
// bear the name it was stored under to be found.
void ZembDatabase::removeGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    Entry* entry = find(child->getName());
    if (entry != nullptr && entry->second.object == child) erase(entry);
}

GraphNodeList ZembDatabase::getGraphNodes() {
    GraphNodeList list;
    list.reserve(order_.size());
    // Every value kept as text gets its object here, so a walk over the list ends the saving for
    // the whole database; count, indexOf and write do without objects.
    for (Entry* entry : order_) list.push_back(objectOf(*entry));
    return list;
}

GraphNodePattern* ZembDatabase::findGraphNode(const std::string& name) {
    // The base class's depth-first search, without making an object of every
    // value on the way: a value kept as text has nothing below it.
    for (Entry* entry : order_) {
        if (entry->first == name) return objectOf(*entry);
        // An object may have been given children since it was stored, so it is searched too, and a
        // match below an earlier value wins over a later value of that name.
        if (NameValue* object = entry->second.object) {
            if (GraphNodePattern* found = object->findGraphNode(name)) return found;
        }
    }
    return nullptr;
}

int ZembDatabase::indexOf(const std::string& name) {
    const Entry* entry = find(name);
    if (entry == nullptr) return -1;
    return static_cast<int>(std::find(order_.begin(), order_.end(), entry) - order_.begin());
}

bool ZembDatabase::remove(const std::string& name) {
    Entry* entry = find(name);
    if (entry == nullptr) return false;
    // Taken before erase, which ends the entry; the object is deleted on return, so pointers to it
    // handed out earlier become invalid.
    std::unique_ptr<NameValue> doomed(entry->second.object);
    erase(entry);
    return true;
}

int ZembDatabase::count() { return static_cast<int>(order_.size()); }

NameValue* ZembDatabase::findValue(const std::string& name) {
    Entry* entry = find(name);
    return entry != nullptr ? objectOf(*entry) : nullptr;
}

void ZembDatabase::write(XmlElementWriter& writer) {
    auto attributesOf = [&writer](GraphNodePattern& object) {
        for (NameValueElement* attribute : object.getAttributes()) {
            if (attribute != nullptr) writer.attribute(attribute->getName(), attribute->getValue());
        }
    };
    writer.open(getClassType());
    attributesOf(*this);
    for (Entry* entry : order_) {
        const Value& value = entry->second;
        if (value.object != nullptr) {
            writer.open(value.object->getClassType());
            attributesOf(*value.object);
        } else {
            writer.open(valueClassType(value.typeCode));
            // These two stand for the two attributes that keepAsText required of the object, so a
            // value is written alike in either form.
            writer.attribute("name", entry->first);
            writer.attribute("value", value.text);
        }
        writer.close();
    }
    writer.close();
}
