#ifndef ZEMB_PLAYERS_CONTROL_PLAYERMODELFACTORY_H
#define ZEMB_PLAYERS_CONTROL_PLAYERMODELFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the models and the whole media pipeline by exact class name (case
// counts, the whole text), in the order of its table, with each class's
// default constructor. A name it does not make yields null, so the graph
// factory asks the next factory.
class PlayerModelFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
