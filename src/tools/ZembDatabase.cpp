#include "tools/ZembDatabase.h"

#include <algorithm>
#include <memory>

#include "framework/NameValue.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"

const std::string ZembDatabase::classType = "ZembDatabase";

namespace {

const std::string& valueClassType(int typeCode) {
    static const std::string names[] = {"StringNameValue", "IntNameValue", "LongNameValue", "BoolNameValue",
                                        "FloatNameValue"};
    return names[typeCode];
}

}  // namespace

ZembDatabase::ZembDatabase(Storage storage) : storage_(storage) { setClassType(classType); }

ZembDatabase::~ZembDatabase() {
    for (Entry* entry : order_) delete entry->second.object;
}

ZembDatabase::Entry* ZembDatabase::find(const std::string& name) {
    const auto found = values_.find(name);
    return found != values_.end() ? &*found : nullptr;
}

bool ZembDatabase::keepAsText(NameValue& object, Value& value) {
    // Only what a value made by the loader or the database looks like: any
    // other state (a tag, a prefix, links, further attributes) lives in its
    // object alone.
    static const std::string defaultNameSpace = GraphNode().getNameSpace();
    const int code = object.getTypeCode();
    if (code < NameValueTypeCode::String || code > NameValueTypeCode::Float) return false;
    if (object.getClassType() != valueClassType(code) || !object.getPrefix().empty() ||
        object.getNameSpace() != defaultNameSpace || object.getTag() != 0 || object.getAttributes().size() != 2 ||
        !object.getNamedObjects()->empty()) {
        return false;
    }
    value.typeCode = static_cast<int8_t>(code);
    if (auto* text = dynamic_cast<StringNameValue*>(&object)) {
        value.text = text->get();
        return true;
    }
    value.text = object.getValueText();
    if (auto* number = dynamic_cast<IntNameValue*>(&object)) {
        value.number = number->get();
    } else if (auto* wide = dynamic_cast<LongNameValue*>(&object)) {
        value.number = wide->get();
    } else if (auto* truth = dynamic_cast<BoolNameValue*>(&object)) {
        value.number = truth->get() ? 1 : 0;
    } else if (auto* real = dynamic_cast<FloatNameValue*>(&object)) {
        value.real = real->get();
    } else {
        return false;
    }
    return true;
}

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
    std::string().swap(value.text);
    return value.object;
}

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
    order_.push_back(&*values_.emplace(name, std::move(kept)).first);
}

GraphNodePattern* ZembDatabase::getGraphNode(const std::string& name) {
    if (Entry* entry = find(name)) return objectOf(*entry);
    throw MvcNotFoundException("Failed to locate " + name);
}

void ZembDatabase::erase(Entry* entry) {
    order_.erase(std::find(order_.begin(), order_.end(), entry));
    values_.erase(entry->first);
}

void ZembDatabase::removeGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    Entry* entry = find(child->getName());
    if (entry != nullptr && entry->second.object == child) erase(entry);
}

GraphNodeList ZembDatabase::getGraphNodes() {
    GraphNodeList list;
    list.reserve(order_.size());
    for (Entry* entry : order_) list.push_back(objectOf(*entry));
    return list;
}

GraphNodePattern* ZembDatabase::findGraphNode(const std::string& name) {
    // The base class's depth-first search, without making an object of every
    // value on the way: a value kept as text has nothing below it.
    for (Entry* entry : order_) {
        if (entry->first == name) return objectOf(*entry);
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
            writer.attribute("name", entry->first);
            writer.attribute("value", value.text);
        }
        writer.close();
    }
    writer.close();
}
