#ifndef ZEMB_TOOLS_THREADBODYGUARD_H
#define ZEMB_TOOLS_THREADBODYGUARD_H

#include <exception>
#include <string>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"

// Runs a thread body so that no exception leaves it: an escaping exception
// would end the whole process. The failure is logged and the thread ends.
template <typename Body>
void runThreadBody(const char* owner, Body&& body) noexcept {
    try {
        body();
    } catch (const ZembException& e) {
        writeProcessLog(std::string(owner) + " thread ended by an exception: " + e.getMessage());
    } catch (const std::exception& e) {
        writeProcessLog(std::string(owner) + " thread ended by an exception: " + e.what());
    } catch (...) {
        writeProcessLog(std::string(owner) + " thread ended by an unknown exception");
    }
}

#endif
