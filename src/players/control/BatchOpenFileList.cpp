/*
 * Builds one sequence of open commands, found files first and EventWrapper children after them,
 * then runs it with the linked command after each step. That link arrives through
 * addObjectPointer(); getEventListReference() only yields the name by which the command can be
 * looked up.
 */
#include "players/control/BatchOpenFileList.h"

#include <memory>
#include <vector>

#include "framework/ZembException.h"
#include "players/control/EventWrapper.h"
#include "tools/FileUtility.h"

BatchOpenFileList::BatchOpenFileList()
    : rootDirectory_("rootDirectory", ""),
      readAllFiles_("readAllFiles", false),
      fileTypes_("fileTypes", ""),
      eventListText_("eventList", "") {
    setClassType("BatchOpenFileList");
    addAttribute(&rootDirectory_);
    addAttribute(&readAllFiles_);
    addAttribute(&fileTypes_);
    addAttribute(&eventListText_);
}

void BatchOpenFileList::execute(EventSupport* events, StateName* stateName) {
    // Owns the wrappers made for the found files. `commands` holds plain pointers to them, so
    // `opens` must live until the last loop ends.
    std::vector<std::unique_ptr<EventWrapper>> opens;
    if (readAllFiles_.get()) {
        for (const std::string& path : FileUtility::getFiles(rootDirectory_.getValue(), fileTypes_.getValue())) {
            opens.push_back(std::make_unique<EventWrapper>(path, "VIEW_TO_CONTROL_OPEN_FILE"));
        }
    }
    std::vector<BatchCommand*> commands;
    for (const auto& open : opens) commands.push_back(open.get());
    for (GraphNodePattern* child : getGraphNodes()) {
        auto* wrapper = dynamic_cast<EventWrapper*>(child);
        // The class type must match exactly: a subclass that sets another one is not taken as an
        // open command.
        if (wrapper != nullptr && wrapper->getClassType() == "EventWrapper") commands.push_back(wrapper);
    }
    for (BatchCommand* command : commands) {
        if (isStopRequested()) return;
        runCommand(command, events, stateName);
        // A null eventList_ is skipped by runCommand(). Opens a and b run as a, list, b, list.
        runCommand(eventList_, events, stateName);
    }
}

std::string BatchOpenFileList::getEventListReference() {
    const std::string text = eventListText_.getValue();
    if (text.empty()) return std::string();
    // "*next" gives "next"; "next" without the star, or a lone "*", throws.
    if (text[0] != '*' || text.size() < 2) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "BatchOpenFileList " + getName() + ": eventList is not a reference: " + text);
    }
    return text.substr(1);
}

void BatchOpenFileList::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    auto* command = dynamic_cast<BatchCommand*>(object);
    // A null object is accepted and clears the link.
    if (linkName != "eventList" || (object != nullptr && command == nullptr)) {
        throw ConfigurationException(ExceptionType::errorWarning, ConfigurationException::addObjectPointerError,
                                     getClassType() + " BatchOpenFileList::addObjectPointer Unhandled object: " +
                                         linkName);
    }
    eventList_ = command;
}
