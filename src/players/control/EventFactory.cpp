/*
 * Maps exact, case-sensitive names to newly allocated batch commands with default settings. A new
 * command class needs its include and a line in create before a batch file can name it.
 */
#include "players/control/EventFactory.h"

#include "players/control/BatchEventList.h"
#include "players/control/BatchOpenFileList.h"
#include "players/control/BatchPlayToEnd.h"
#include "players/control/BatchSleep.h"
#include "players/control/EventWrapper.h"

GraphNodePattern* EventFactory::create(const std::string& className) {
    if (className == "EventWrapper") return new EventWrapper();
    if (className == "BatchOpenFileList") return new BatchOpenFileList();
    if (className == "BatchEventList") return new BatchEventList();
    if (className == "BatchSleep") return new BatchSleep();
    if (className == "BatchPlayToEnd") return new BatchPlayToEnd();
    return nullptr;
}
