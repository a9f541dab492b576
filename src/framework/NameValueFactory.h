#ifndef ZEMB_FRAMEWORK_NAMEVALUEFACTORY_H
#define ZEMB_FRAMEWORK_NAMEVALUEFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the named values, the metadata record, the constants holder and the
// three attribute elements a configuration may hold as objects of their own
// ("StringNameValueElement", "UnsignedInt8NameValueElement",
// "UnsignedInt24NameValueElement"). Names compare exactly; any other name
// gives null so that the graph factory asks its next factory.
class NameValueFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
