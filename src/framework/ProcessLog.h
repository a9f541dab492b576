#ifndef ZEMB_FRAMEWORK_PROCESSLOG_H
#define ZEMB_FRAMEWORK_PROCESSLOG_H

#include <string>

// Writes one entry to the process-wide log when there is one. Logging is a
// side channel: it never throws, so callers on thread bodies, in handlers
// and in destructors can use it freely.
void writeProcessLog(const std::string& line) noexcept;

#endif
