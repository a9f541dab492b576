/*
 * Lets an object without name or children stand wherever a GraphNodePattern is expected. Only two
 * lists carry data: the attributes that subclasses append and the named-object pairs that the
 * destructor deletes. The remaining methods give fixed answers or do nothing.
 */
#ifndef ZEMB_FRAMEWORK_GRAPHNODEVIRTUAL_H
#define ZEMB_FRAMEWORK_GRAPHNODEVIRTUAL_H

#include "framework/GraphNodePattern.h"

// A lighter base without name elements: names read as empty, writes are
// ignored, it takes no children and ignores links. It owns the named-object
// pairs added to it.
class GraphNodeVirtual : public GraphNodePattern {
public:
    GraphNodeVirtual() = default;
    ~GraphNodeVirtual() override;
    // A copy would hold the same pair pointers, and both destructors would delete them.
    GraphNodeVirtual(const GraphNodeVirtual&) = delete;
    GraphNodeVirtual& operator=(const GraphNodeVirtual&) = delete;

    GraphNodeList getGraphNodes() override { return children_; }
    AttributeList& getAttributes() override { return attributes_; }
    NamedObjectList* getNamedObjects() override { return &namedObjects_; }
    std::string getName() override { return std::string(); }
    void setName(const std::string&) override {}
    std::string getNameSpace() override { return std::string(); }
    void setNameSpace(const std::string&) override {}
    std::string getPrefix() override { return std::string(); }
    void setPrefix(const std::string&) override {}
    std::string getClassType() override { return std::string(); }
    void setClassType(const std::string&) override {}
    // The child is neither stored nor deleted, so whoever passed it still has to delete it.
    void addGraphNode(GraphNodePattern*) override {}
    void addObjectPointer(const std::string&, GraphNodePattern*) override {}
    GraphNodePattern* getGraphNode(const std::string&) override { return nullptr; }
    void init() override {}
    // The search starts from getGraphNodes, so it finds nothing unless a subclass overrides that
    // to supply children.
    GraphNodePattern* findGraphNode(const std::string& name) override { return findInDescendants(this, name); }
    void removeGraphNode(GraphNodePattern*) override {}
    void addNamedObject(NamedObjectPair* pair) override;
    NamedObjectPair* getNamedObject(const std::string& name) override;

protected:
    // The element is not deleted here and must stay valid as long as the list is used.
    void addAttribute(NameValueElement* element) { attributes_.push_back(element); }

private:
    AttributeList attributes_;
    GraphNodeList children_;
    NamedObjectList namedObjects_;
};

#endif
