/*
 * Loads a field description on the first read, keeps it, and then runs the command node of the
 * requested name on the caller's arguments. Both factories are registered before the file is
 * loaded, because the load asks them for the class of each element.
 */
#include "framework/FieldParser.h"

#include "framework/FieldCommandArguments.h"
#include "framework/FieldParserFactory.h"
#include "framework/GraphFactoryInterface.h"
#include "framework/NameValueFactory.h"
#include "framework/ZembException.h"

namespace {

// The factories a description needs. They are registered with a graph factory
// that may outlive any parser, so they live as long as the process.
FieldParserFactory& fieldFactory() {
    static FieldParserFactory factory;
    return factory;
}

NameValueFactory& valueFactory() {
    static NameValueFactory factory;
    return factory;
}

}  // namespace

FieldParser::FieldParser() : fileName_("fileName", "") {
    setClassType("FieldParser");
    addAttribute(&fileName_);
}

FieldParser::~FieldParser() = default;

void FieldParser::loadDescription() {
    const std::string fileName = fileName_.getValue();
    if (graphFactory_ == nullptr) throw ZembException("FieldParser::read() this->graphFactory == NULL");
    graphFactory_->addFactory(&fieldFactory());
    graphFactory_->addFactory(&valueFactory());
    root_.reset(graphFactory_->loadFile(fileName));
}

void FieldParser::read(const std::string& nodeName, FieldCommandArguments* arguments) {
    if (!root_) loadDescription();
    GraphNodePattern* node = root_ ? root_->getGraphNode(nodeName) : nullptr;
    // The cast gives null for a null node too, so an empty description, an unknown name and a
    // child that is no command all end in the exception below.
    auto* command = dynamic_cast<CommandInterface*>(node);
    if (command == nullptr) {
        throw FieldParseException(ExceptionType::errorStop, FieldParseException::unhandledFieldParameter,
                                  "FieldParser::read() no field node named : " + nodeName + " in : " +
                                      fileName_.getValue());
    }
    command->execute(arguments);
}
