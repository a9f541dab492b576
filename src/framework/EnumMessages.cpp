/*
 * Defines the shared table pointer, null before any code runs.
 */
#include "framework/EnumMessages.h"

std::atomic<EnumMessages*> enumMessages{nullptr};
