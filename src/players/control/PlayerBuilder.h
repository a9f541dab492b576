#ifndef ZEMB_PLAYERS_CONTROL_PLAYERBUILDER_H
#define ZEMB_PLAYERS_CONTROL_PLAYERBUILDER_H

#include <string>

#include "framework/Builder.h"
#include "framework/NameValueFactory.h"
#include "framework/ZembMvcFactory.h"
#include "players/control/PlayerControlFactory.h"
#include "players/control/PlayerEnumMessages.h"
#include "players/control/PlayerModelFactory.h"

class PlayerOptions;
class UIHandler;

// The builder of the player's object graph, less the platform and the view:
// it registers the class factories of the control, the models and the media
// pipeline, the named values and the HTTP model (after the graph factory's
// own framework factory), and makes the message table the one that event
// sources and batch commands name their messages with.
//
// The graph is deleted before the factories and the table: objects that
// stop threads while they go may still fire events, which name their
// message through the table. Before anything of it goes, the player models
// stop taking requests: the media part is deleted before the event sources
// that deliver to them, and no request may reach it once it goes.
class PlayerBuilder : public Builder {
public:
    explicit PlayerBuilder(const std::string& configuration);
    ~PlayerBuilder() override;

    // Builds the whole graph from the configuration; "Unable to parse xml."
    // when it yields no object.
    void build() { Builder::build(); }

    UIHandler* getView() const { return view_; }
    void setView(UIHandler* view) { view_ = view; }
    PlayerOptions* getOptions() const { return options_; }
    void setOptions(PlayerOptions* options) { options_ = options; }
    PlayerEnumMessages& getMessages() { return messages_; }

protected:
    // Detaches the player models from the playback facade, then deletes the
    // graph.
    void deletePlayerGraph();

private:
    PlayerModelFactory modelFactory_;
    PlayerControlFactory controlFactory_;
    NameValueFactory nameValueFactory_;
    ZembMvcFactory communicationFactory_;
    UIHandler* view_ = nullptr;          // of the graph
    PlayerOptions* options_ = nullptr;   // of the graph
    PlayerEnumMessages messages_;
};

#endif
