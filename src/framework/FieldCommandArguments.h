#ifndef ZEMB_FRAMEWORK_FIELDCOMMANDARGUMENTS_H
#define ZEMB_FRAMEWORK_FIELDCOMMANDARGUMENTS_H

#include <vector>

class NameValueElementVisitor;

// What a field command works with: the decoding visitor (which holds the
// input), the list that receives the width in bits of every decoded field,
// and a context pointer the field nodes leave alone. Nothing is owned.
class FieldCommandArguments {
public:
    void* getContext() const { return context_; }
    void setContext(void* context) { context_ = context; }
    std::vector<int>* getSizes() const { return sizes_; }
    void setSizes(std::vector<int>* sizes) { sizes_ = sizes; }
    NameValueElementVisitor* getVisitor() const { return visitor_; }
    void setVisitor(NameValueElementVisitor* visitor) { visitor_ = visitor; }

private:
    void* context_ = nullptr;
    std::vector<int>* sizes_ = nullptr;
    NameValueElementVisitor* visitor_ = nullptr;
};

// One untyped pointer, for callers that pass a field's place around.
class FieldPointer {
public:
    void* getPointer() const { return pointer_; }
    void setPointer(void* pointer) { pointer_ = pointer; }

private:
    void* pointer_ = nullptr;
};

// A step of the field parser, run with the parser's arguments.
class CommandInterface {
public:
    virtual ~CommandInterface() = default;
    virtual void execute(FieldCommandArguments* arguments) = 0;
};

#endif
