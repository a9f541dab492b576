#ifndef ZEMB_FRAMEWORK_DOMNODEHANDLE_H
#define ZEMB_FRAMEWORK_DOMNODEHANDLE_H

#include <memory>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

// A parsed or built document. The last copy to go releases the document and
// its share of the XML library, so a document may outlive the parser and the
// XmlUtility that made it. Made by XmlUtility::parseDom, createDocument and
// adoptDocument only.
using DomDocumentPtr = std::shared_ptr<xercesc::DOMDocument>;

// A node together with a share of its document: the node stays valid for as
// long as any handle to it (or to its document) exists, whatever happens to
// the loader that found it.
class DomNodeHandle {
public:
    DomNodeHandle() = default;
    DomNodeHandle(DomDocumentPtr document, xercesc::DOMNode* node)
        : document_(std::move(document)), node_(node) {}

    xercesc::DOMNode* getNode() const { return node_; }
    const DomDocumentPtr& getDocument() const { return document_; }
    explicit operator bool() const { return node_ != nullptr; }

private:
    DomDocumentPtr document_;
    xercesc::DOMNode* node_ = nullptr;
};

#endif
