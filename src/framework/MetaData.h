#ifndef ZEMB_FRAMEWORK_METADATA_H
#define ZEMB_FRAMEWORK_METADATA_H

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/GraphNode.h"

class NameValue;

// A configurable record whose fields are its named-value children, in child
// order, each found by its name. Reading fills the fields the record already
// has and never adds or removes one.
class MetaData : public GraphNode {
public:
    MetaData();

    // The record takes the field over as its last child.
    void addField(NameValue* field);
    // Hands the field back to the caller.
    void removeField(NameValue* field);
    // The first field of that name (case-sensitive), or null.
    NameValue* findField(const std::string& name);
    // The value text of the field; a missing field raises NameValueException
    // "metaDataFieldNotFound".
    std::string retrieveFieldStringValue(const std::string& name);
    // Appends a clone of each of the other's fields and takes its name.
    MetaData& copyFrom(MetaData& other);

    // The file record: values separated by tabs, the last ended by a carriage
    // return; nothing escaped.
    static std::ostream& writeFields(std::ostream& out, MetaData& record);
    static std::istream& readFields(std::istream& in, MetaData& record);

private:
    // The children that are named values, in child order.
    std::vector<NameValue*> fields();

    friend std::ostream& operator<<(std::ostream& out, MetaData& record);
    friend std::istream& operator>>(std::istream& in, MetaData& record);
};

// The text line: each value with blanks written as "^", followed by a blank;
// a line break after the last.
std::ostream& operator<<(std::ostream& out, MetaData& record);
// One word per field; "^" reads back as a blank. A stream that ends early
// leaves the remaining fields empty.
std::istream& operator>>(std::istream& in, MetaData& record);

#endif
