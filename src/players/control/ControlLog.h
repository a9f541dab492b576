#ifndef ZEMB_PLAYERS_CONTROL_CONTROLLOG_H
#define ZEMB_PLAYERS_CONTROL_CONTROLLOG_H

#include <string>

// Writes one entry to the process-wide log when there is one; never throws.
void controlLog(const std::string& message);

#endif
