/*
 * Registers two more factories with the base builder, builds the graph, then picks out of it the
 * objects that PlayerProgram later asks for. The view, options and event source stay part of the
 * graph, so their pointers end with it.
 */
#include "program/LinuxPlayerBuilder.h"

#include "framework/EventSupport.h"
#include "framework/GraphNodePattern.h"
#include "framework/ZembException.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/UIHandler.h"

const char* const LinuxPlayerBuilder::defaultSkinName = "Default.vsk";

LinuxPlayerBuilder::LinuxPlayerBuilder(const std::string& configuration) : PlayerBuilder(configuration) {
    // Both factories must be registered before completeBuild() runs the build. They are passed by
    // address and are members, which exist only once the base constructor is done.
    getGraphFactory().addFactory(&viewFactory_);
    getGraphFactory().addFactory(&platformFactory_);
    completeBuild();
}

// The graph goes first, while the view's and the platform's factories still
// exist: members are destroyed before the base destructor that would delete
// it otherwise.
LinuxPlayerBuilder::~LinuxPlayerBuilder() { deletePlayerGraph(); }

void LinuxPlayerBuilder::completeBuild() {
    build();
    GraphNodePattern* root = getRoot();
    // The cast gives null for a node of another type too, so both cases end in the exception
    // below.
    auto* view = dynamic_cast<UIHandler*>(root->getGraphNode("viewListener"));
    if (view == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "LinuxPlayerBuilder: the configuration has no view \"viewListener\"");
    }
    setView(view);
    auto* options = dynamic_cast<PlayerOptions*>(view->getOptions());
    if (options == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "LinuxPlayerBuilder: the view \"viewListener\" has no options");
    }
    setOptions(options);
    options->setSkinFileName(defaultSkinName);
    // Null is let through here; PlayerProgram::buildPlayer() turns it into an error.
    setEventSupport(dynamic_cast<EventSupport*>(root->getGraphNode("initializationEventSupport")));
}
