#ifndef ZEMB_FRAMEWORK_DOMGNPREFERENCE_H
#define ZEMB_FRAMEWORK_DOMGNPREFERENCE_H

#include "framework/DomNodeHandle.h"
#include "framework/GnpReference.h"

class DomFactory;

// A "#" reference: remembers the referenced element of a loaded document and
// the graph factory that read it, and builds a new tree from the element on
// each request (instantiate="false" is not looked at; "*" references resolve
// within the new tree only). The element stays valid after later loads on the
// same factory, since the handle shares its document. The factory must
// outlive the reference.
class DomGnpReference : public GnpReference {
public:
    // A new tree, owned by the caller; null without factory or element.
    // Failures are the factory's (ZembException).
    GraphNodePattern* getGraphNodePattern() override;

    void setFactory(DomFactory* factory) { factory_ = factory; }
    DomFactory* getFactory() const { return factory_; }
    void setElement(const DomNodeHandle& element) { element_ = element; }
    const DomNodeHandle& getElement() const { return element_; }

private:
    DomFactory* factory_ = nullptr;  // not owned
    DomNodeHandle element_;
};

#endif
