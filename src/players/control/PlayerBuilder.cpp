#include "players/control/PlayerBuilder.h"

#include "framework/EnumMessages.h"
#include "framework/EventSupport.h"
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

void closeEventSources(GraphNodePattern* node) {
    if (auto* source = dynamic_cast<EventSupport*>(node)) source->close();
    for (GraphNodePattern* child : node->getGraphNodes()) closeEventSources(child);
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
    GraphNodePattern* root = getRoot();
    if (root == nullptr) return;
    detachPlayerModels(root);
    // The graph goes in the order of its children: the threads first, then
    // the event sources, then what they deliver to. When the sources' turn
    // comes they are all closed first: a delivery still running on one
    // (the start-up machine's, asking a model, when a signal ends the player
    // during the start) may fire on another, which is then closed, not
    // deleted.
    bool sourcesClosed = false;
    for (GraphNodePattern* child : root->getGraphNodes()) {
        if (!sourcesClosed && dynamic_cast<EventSupport*>(child) != nullptr) {
            closeEventSources(root);
            sourcesClosed = true;
        }
        root->removeGraphNode(child);
        delete child;
    }
    deleteGraph();
}
