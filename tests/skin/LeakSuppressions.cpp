// Allocations that system libraries under Qt keep for the life of the
// process (font configuration, the session bus) are not this program's
// leaks; the leak checker of sanitizer builds reads this list.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
