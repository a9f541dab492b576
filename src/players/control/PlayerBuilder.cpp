#include "players/control/PlayerBuilder.h"

#include "framework/EnumMessages.h"
#include "players/control/EventWrapper.h"
#include "players/control/PlayerModel.h"

PlayerBuilder::PlayerBuilder(const std::string& configuration) : Builder(configuration) {
    enumMessages.store(&messages_);
    EventWrapper::enumMessages.store(&messages_);
    GraphFactory& graph = getGraphFactory();
    graph.addFactory(&controlFactory_);
    graph.addFactory(&modelFactory_);
    graph.addFactory(&nameValueFactory_);
    graph.addFactory(&communicationFactory_);
}

namespace {

void detachPlayerModels(GraphNodePattern* node) {
    if (auto* model = dynamic_cast<PlayerModel*>(node)) model->detachFacade();
    for (GraphNodePattern* child : node->getGraphNodes()) detachPlayerModels(child);
}

}  // namespace

PlayerBuilder::~PlayerBuilder() {
    deletePlayerGraph();
    // An event fired after this point finds no table and is refused, rather
    // than reading a table that is gone.
    EnumMessages* ours = &messages_;
    enumMessages.compare_exchange_strong(ours, nullptr);
    ours = &messages_;
    EventWrapper::enumMessages.compare_exchange_strong(ours, nullptr);
}

void PlayerBuilder::deletePlayerGraph() {
    if (GraphNodePattern* root = getRoot()) detachPlayerModels(root);
    deleteGraph();
}
