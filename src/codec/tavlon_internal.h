// Access to the instance list for the core's own layers and its tests.
#pragma once

#include <cstdint>

struct decoder_instance;

// The instance with this handle or, when none has it, the last instance of
// the list; null when the list is empty.
decoder_instance* tavlon_find_instance(uint32_t handle);
// The first instance of the list (null when empty).
decoder_instance* tavlon_first_instance();

// Writes a note, formatted as printf formats, to the note sink
// (tavlon_set_note_sink).
void tavlon_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
