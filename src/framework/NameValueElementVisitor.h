/*
 * Lets code handle name/value elements by their concrete class without casts. An element's
 * `accept` picks the matching visit method, which gets the element by reference under its exact
 * type and may read or change it. Visitor is the root, NameValueVisitor adds a type but no
 * operations, and NameValueElementVisitor holds the visit methods.
 */
#ifndef ZEMB_FRAMEWORK_NAMEVALUEELEMENTVISITOR_H
#define ZEMB_FRAMEWORK_NAMEVALUEELEMENTVISITOR_H

#include <cstdint>

// Forward declarations are enough because the methods take references; a visitor's source must
// include the full classes before it uses an element.
class NameValueElement;
class Int16NameValueElement;
class IntNameValueElement;
class LongNameValueElement;
class BoolNameValueElement;
class Float16NameValueElement;
class FloatNameValueElement;
class UnsignedInt8NameValueElement;
class UnsignedInt16NameValueElement;
class UnsignedInt24NameValueElement;
class UnsignedInt32NameValueElement;
class UnsignedInt64NameValueElement;
class UnsignedCharArrayNameValueElement;
class BitArrayNameValueElement;

class Visitor {
public:
    virtual ~Visitor() = default;
};

class NameValueVisitor : public Visitor {};

// One visit operation per element class; an element's `accept` calls the one
// for its own class.
class NameValueElementVisitor : public NameValueVisitor {
public:
    // Plain and string elements come here.
    virtual void visitStringNameValueElement(NameValueElement& element) = 0;
    // The visit methods are pure, so a concrete visitor has to define each of them; adding an
    // element class means adding a method here and in the concrete visitors.
    virtual void visitInt16NameValueElement(Int16NameValueElement& element) = 0;
    virtual void visitIntNameValueElement(IntNameValueElement& element) = 0;
    virtual void visitLongNameValueElement(LongNameValueElement& element) = 0;
    virtual void visitBoolNameValueElement(BoolNameValueElement& element) = 0;
    virtual void visitFloat16NameValueElement(Float16NameValueElement& element) = 0;
    virtual void visitFloatNameValueElement(FloatNameValueElement& element) = 0;
    virtual void visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) = 0;
    virtual void visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) = 0;
    virtual void visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) = 0;
    virtual void visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) = 0;
    virtual void visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) = 0;
    virtual void visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) = 0;
    virtual void visitBitArrayNameValueElement(BitArrayNameValueElement& element) = 0;
    // Optional, unlike the visit methods: the empty body lets a visitor leave it out.
    virtual void visitorHook() {}
    // Bits of input consumed so far (decoding visitors); 0 for the others.
    virtual int32_t getConsumedBits() { return 0; }
};

#endif
