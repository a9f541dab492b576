#include "mp4/Mpeg4Filter.h"

#include "tools/Mutex.h"

Mpeg4Filter::Mpeg4Filter() { setClassType("Mpeg4Filter"); }

// Made on first use, so that no reader can find it unmade, and kept until
// the program ends.
Mutex& Mpeg4Filter::readLock() {
    static Mutex lock;
    return lock;
}
