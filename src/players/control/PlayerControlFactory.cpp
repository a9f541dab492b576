/*
 * Turns a class name into a new object by walking a fixed table of names, maker functions and
 * flags. The factory's scope decides whether a matching row may be used, so one table serves both
 * the built-in configuration and documents from outside. No object is remembered here; each
 * successful call hands a fresh one to the caller.
 */
#include "players/control/PlayerControlFactory.h"

#include "players/control/BatchControlState.h"
#include "players/control/CheckingStoredVersionState.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/DisplayingRegistrationDialogState.h"
#include "players/control/DisplayingUpgradeDialogState.h"
#include "players/control/InitializationControlState.h"
#include "players/control/MediaOpeningState.h"
#include "players/control/PlayPausedState.h"
#include "players/control/PlayPausingState.h"
#include "players/control/PlayPlayingState.h"
#include "players/control/PlaySlideSeekingState.h"
#include "players/control/PlayStartPlayingState.h"
#include "players/control/PlayStartTrickPlayingState.h"
#include "players/control/PlayStoppedState.h"
#include "players/control/PlayStoppingState.h"
#include "players/control/PlayTrickPlayingState.h"
#include "players/control/PlayerInitializedState.h"
#include "players/control/PlayerUninitializedState.h"
#include "players/control/PreferencesControl.h"
#include "players/control/StartingMainWindowState.h"
#include "players/control/UserPreferences.h"
#include "players/control/VerifyingRegistrationState.h"

namespace {

using Maker = GraphNodePattern* (*)();

// Gives every class a plain function of one common type, so that its address fits in the table. A
// class needs a default constructor and GraphNodePattern as a base to be listed.
template <typename T>
GraphNodePattern* make() {
    return new T();
}

struct Row {
    const char* name;
    Maker maker;
    // True for a record that a document from outside the program may hold.
    bool outsideData;
};

// A class can be named in a configuration through this factory only if it has a row here. The
// names are distinct, so the order does not affect the result. Keep the flag false for anything
// that acts rather than holds data: true lets an outside document create it.
const Row kRows[] = {
    {"InitializationControlState", make<InitializationControlState>, false},
    {"ControlConfiguration", make<ControlConfiguration>, false},
    {"MediaOpeningState", make<MediaOpeningState>, false},
    {"PlayPausedState", make<PlayPausedState>, false},
    {"PlayPausingState", make<PlayPausingState>, false},
    {"PlayPlayingState", make<PlayPlayingState>, false},
    {"PlayStartPlayingState", make<PlayStartPlayingState>, false},
    {"PlayStoppedState", make<PlayStoppedState>, false},
    {"PlayStoppingState", make<PlayStoppingState>, false},
    {"PlayStartTrickPlayingState", make<PlayStartTrickPlayingState>, false},
    {"PlayTrickPlayingState", make<PlayTrickPlayingState>, false},
    {"PlaySlideSeekingState", make<PlaySlideSeekingState>, false},
    {"BatchControlState", make<BatchControlState>, false},
    {"PlayerUninitializedState", make<PlayerUninitializedState>, false},
    {"StartingMainWindowState", make<StartingMainWindowState>, false},
    {"CheckingStoredVersionState", make<CheckingStoredVersionState>, false},
    {"DisplayingUpgradeDialogState", make<DisplayingUpgradeDialogState>, false},
    {"VerifyingRegistrationState", make<VerifyingRegistrationState>, false},
    {"DisplayingRegistrationDialogState", make<DisplayingRegistrationDialogState>, false},
    {"PlayerInitializedState", make<PlayerInitializedState>, false},
    {"PreferencesControl", make<PreferencesControl>, false},
    {"UserPreferences", make<UserPreferences>, true},
};

}  // namespace

// The comparison is exact, so "playstoppedstate" matches no row and yields null.
GraphNodePattern* PlayerControlFactory::create(const std::string& className) {
    for (const Row& row : kRows) {
        if (className != row.name) continue;
        // The scope is tested before the maker runs, so a refused class is never constructed. The
        // answer is the same null as for an unknown name: with outsideDocuments,
        // "PlayStoppedState" gives null while "UserPreferences" gives an object.
        if (scope_ == Scope::outsideDocuments && !row.outsideData) return nullptr;
        GraphNodePattern* object = row.maker();
        object->setClassType(className);
        return object;
    }
    return nullptr;
}
