#ifndef ZEMB_PLAYERS_CONTROL_BATCHOPENFILELIST_H
#define ZEMB_PLAYERS_CONTROL_BATCHOPENFILELIST_H

#include <string>

#include "framework/NameValueElement.h"
#include "framework/TypedNameValueElements.h"
#include "players/control/BatchCommand.h"

// A batch command that opens movie files one after the other: with
// "readAllFiles" every file of "rootDirectory" whose extension is one of
// "fileTypes" (comma-separated), then its own EventWrapper children; after
// each it runs the command of "eventList".
//
// In a batch file "eventList" is a text, "*" and the name of a command of
// the same file; the runner resolves it when it loads the file (batch files
// come from outside and are read literally). Code may link the command
// directly with the link "eventList" (not owned). Without either, only the
// open commands run.
class BatchOpenFileList : public BatchCommand {
public:
    BatchOpenFileList();

    void execute(EventSupport* events, StateName* stateName) override;
    // "eventList": a BatchCommand.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // The name that the "eventList" text refers to, or empty when it names
    // none; throws when the text is not a reference.
    std::string getEventListReference();
    BatchCommand* getEventList() const { return eventList_; }

private:
    StringNameValueElement rootDirectory_;
    BoolNameValueElement readAllFiles_;
    StringNameValueElement fileTypes_;
    StringNameValueElement eventListText_;
    BatchCommand* eventList_ = nullptr;
};

#endif
