#ifndef ZEMB_FRAMEWORK_FIELDPARSER_H
#define ZEMB_FRAMEWORK_FIELDPARSER_H

#include <memory>
#include <string>

#include "framework/ElementParser.h"
#include "framework/NameValueElement.h"

class GraphFactoryInterface;

// Decodes a record of bytes field by field after a description file (an
// object graph of FieldContainer, FieldWrapper and CompareField nodes and
// named values, attribute "fileName"). The description is loaded on the
// first `read` through the graph factory, with the field and named-value
// factories added to it, and kept (and deleted) by the parser.
//
//   FieldParser parser;                       // or "FieldParser" in a configuration
//   parser.setGraphFactory(&graphFactory);
//   parser.setFileName("record.xml");
//   ByteRecordNameValueElementVisitor input(bytes);
//   std::vector<int> widths;
//   FieldCommandArguments arguments;
//   arguments.setVisitor(&input);
//   arguments.setSizes(&widths);
//   parser.read("header", &arguments);
class FieldParser : public ElementParser {
public:
    FieldParser();
    ~FieldParser() override;

    // Runs the root's direct child of that name. Without a graph factory:
    // ZembException "FieldParser::read() this->graphFactory == NULL"; a name
    // that no field node of the root bears: FieldParseException
    // "unhandledFieldParameter". Errors of the description file are those of
    // loadFile; the next `read` tries to load it again.
    void read(const std::string& nodeName, FieldCommandArguments* arguments) override;

    void setGraphFactory(GraphFactoryInterface* graphFactory) { graphFactory_ = graphFactory; }
    GraphFactoryInterface* getGraphFactory() const { return graphFactory_; }
    // The loaded description (its fields hold the values decoded last), or
    // null before the first successful load.
    GraphNodePattern* getRoot() const { return root_.get(); }
    void setFileName(const std::string& fileName) { fileName_.setValue(fileName); }
    std::string getFileName() { return fileName_.getValue(); }

private:
    void loadDescription();

    std::unique_ptr<GraphNodePattern> root_;
    StringNameValueElement fileName_;
    GraphFactoryInterface* graphFactory_ = nullptr;  // not owned
};

#endif
