/*
 * Keeps the fields of a record among its graph children and moves their values to and from streams
 * in a delimited form and a word form. Neither form writes field names: values are matched by
 * position, so the reading record needs the same fields in the same order as the one written.
 */
#include "framework/MetaData.h"

#include <istream>
#include <ostream>

#include "framework/NameValue.h"
#include "framework/ZembException.h"
#include "tools/FileUtility.h"

namespace {

std::string replaceAll(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

}  // namespace

MetaData::MetaData() { setClassType("MetaData"); }

// Children of other types are skipped. The result is a separate list of pointers, so adding fields
// while walking it does not disturb the walk.
std::vector<NameValue*> MetaData::fields() {
    std::vector<NameValue*> result;
    for (GraphNodePattern* child : getGraphNodes()) {
        if (auto* field = dynamic_cast<NameValue*>(child)) result.push_back(field);
    }
    return result;
}

void MetaData::addField(NameValue* field) { addGraphNode(field); }

void MetaData::removeField(NameValue* field) { removeGraphNode(field); }

NameValue* MetaData::findField(const std::string& name) {
    for (NameValue* field : fields()) {
        if (field->getName() == name) return field;
    }
    return nullptr;
}

std::string MetaData::retrieveFieldStringValue(const std::string& name) {
    NameValue* field = findField(name);
    if (field == nullptr) {
        throw NameValueException(ExceptionType::errorStop, NameValueException::metaDataFieldNotFound,
                                 "MetaData::retrieveFieldStringValue( " + name + " ) not found in : " + getName());
    }
    return field->getValueText();
}

// Fields already here stay in front. A copied field with the same name as an earlier one is
// therefore not reached by findField, which stops at the first match.
MetaData& MetaData::copyFrom(MetaData& other) {
    for (NameValue* field : other.fields()) {
        NameValue* copy = field->clone();
        copy->setName(field->getName());
        addField(copy);
    }
    setName(other.getName());
    return *this;
}

std::ostream& MetaData::writeFields(std::ostream& out, MetaData& record) {
    std::vector<NameValue*> all = record.fields();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Three fields a, b, c give a, tab, b, tab, c, carriage return; a single field gets only
        // the carriage return, and a record without fields writes nothing.
        FileUtility::writeString(out, all[i]->getValueText(), i + 1 < all.size() ? 9 : 13);
    }
    return out;
}

std::istream& MetaData::readFields(std::istream& in, MetaData& record) {
    std::vector<NameValue*> all = record.fields();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The end codes must mirror those of writeFields, or the reader would run past the end of
        // a value.
        all[i]->setValueText(FileUtility::readString(in, i + 1 < all.size() ? 9 : 13));
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, MetaData& record) {
    for (NameValue* field : record.fields()) out << replaceAll(field->getValueText(), ' ', '^') << ' ';
    out << '\n';
    return out;
}

std::istream& operator>>(std::istream& in, MetaData& record) {
    for (NameValue* field : record.fields()) {
        // A new word for each field: at the end of the stream the extraction leaves it untouched,
        // so a shared one would repeat the previous value. Given the empty text, a numeric field
        // keeps its value and a bool becomes false.
        std::string word;
        in >> word;
        field->setValueText(replaceAll(word, '^', ' '));
    }
    return in;
}
