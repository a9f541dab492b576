#ifndef ZEMB_TOOLS_THREADBODYGUARD_H
#define ZEMB_TOOLS_THREADBODYGUARD_H

#include <exception>
#include <string>

#include "framework/ZembException.h"

// Writes a line to the process-wide log, when there is one.
void logThreadFailure(const std::string& line);

// Runs a thread body so that no exception leaves it: an escaping exception
// would end the whole process. The failure is logged and the thread ends.
template <typename Body>
void runThreadBody(const char* owner, Body&& body) noexcept {
    try {
        body();
    } catch (const ZembException& e) {
        logThreadFailure(std::string(owner) + " thread ended by an exception: " + e.getMessage());
    } catch (const std::exception& e) {
        logThreadFailure(std::string(owner) + " thread ended by an exception: " + e.what());
    } catch (...) {
        logThreadFailure(std::string(owner) + " thread ended by an unknown exception");
    }
}

#endif
