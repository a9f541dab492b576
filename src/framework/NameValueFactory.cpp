/*
 * Turns a class name into a newly allocated framework object by testing the name against a fixed
 * list. The factory keeps no pointer to what it makes, so the object belongs to the caller's side.
 */
#include "framework/NameValueFactory.h"

#include "framework/MetaData.h"
#include "framework/NameValue.h"
#include "framework/StringNameValueElementConstants.h"
#include "framework/TypedNameValueElements.h"

GraphNodePattern* NameValueFactory::create(const std::string& className) {
    if (className == "StringNameValue") return new StringNameValue();
    if (className == "IntNameValue") return new IntNameValue();
    if (className == "LongNameValue") return new LongNameValue();
    if (className == "BoolNameValue") return new BoolNameValue();
    if (className == "FloatNameValue") return new FloatNameValue();
    if (className == "MetaData") return new MetaData();
    if (className == "StringNameValueElement") return new StringNameValueElement();
    if (className == "StringNameValueElementConstants") return new StringNameValueElementConstants();
    // Of the unsigned integer elements only the 8-bit and 24-bit ones are listed;
    // "UnsignedInt16NameValueElement", for example, falls through to null.
    if (className == "UnsignedInt8NameValueElement") return new UnsignedInt8NameValueElement();
    if (className == "UnsignedInt24NameValueElement") return new UnsignedInt24NameValueElement();
    return nullptr;
}
