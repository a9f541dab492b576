/*
 * Passes listeners on to the model's event source.
 */
#include "framework/CommunicationModel.h"

#include "framework/EventSupport.h"
#include "framework/ZembException.h"
#include "tools/CallThread.h"

void CommunicationModel::addListener(Listener* listener, CallThread* callThread) {
    if (eventSupport == nullptr) {
        // The call thread is handed over even when the call fails, so it is deleted before the
        // throw.
        delete callThread;
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 "CommunicationModel::addListener no eventSupport");
    }
    eventSupport->addListener(listener, callThread);
    // Without a call thread the source's current mode stays as it is.
    if (callThread != nullptr) eventSupport->setSynchronousEvents(false);
}
