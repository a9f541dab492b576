#ifndef ZEMB_PLAYERS_CONTROL_PLAYERCONTROLFACTORY_H
#define ZEMB_PLAYERS_CONTROL_PLAYERCONTROLFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the control states and the control-side records by exact class name
// (case counts, the whole text), in the order of its table, with each class's
// default constructor; the object carries the name it was asked by. A name it
// does not make yields null, so the graph factory asks the next factory.
//
// A document from outside the program (a preferences or form text, a server
// reply) may describe data but never the program's own machinery: a factory
// made for such documents makes only the records they may hold (the user's
// preferences) and answers null for every state, the preferences control and
// the control configuration.
class PlayerControlFactory : public GraphNodeFactory {
public:
    enum class Scope { builtInConfiguration, outsideDocuments };

    explicit PlayerControlFactory(Scope scope = Scope::builtInConfiguration) : scope_(scope) {}

    GraphNodePattern* create(const std::string& className) override;

private:
    Scope scope_;
};

#endif
