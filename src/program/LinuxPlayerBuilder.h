#ifndef ZEMB_PROGRAM_LINUXPLAYERBUILDER_H
#define ZEMB_PROGRAM_LINUXPLAYERBUILDER_H

#include <string>

#include "players/control/LinuxPlayerFactory.h"
#include "players/control/PlayerBuilder.h"
#include "players/playerUI/PlayerViewFactory.h"

// Builds the whole player from the configuration text: the player's
// factories, then the view's and the platform's, then the graph. From the
// graph it takes the view (the root's child "viewListener") and its options,
// on which it sets the skin "Default.vsk", and the start-up event source
// (the root's child "initializationEventSupport", null when there is none).
// Everything happens in the constructor; deleting the builder deletes the
// graph.
class LinuxPlayerBuilder : public PlayerBuilder {
public:
    static const char* const defaultSkinName;  // "Default.vsk"

    // Failures of the build pass out; so does a configuration whose root
    // holds no view, or a view without options, which no player can run.
    explicit LinuxPlayerBuilder(const std::string& configuration);
    ~LinuxPlayerBuilder() override;

private:
    void completeBuild();

    LinuxPlayerFactory platformFactory_;
    PlayerViewFactory viewFactory_;
};

#endif
