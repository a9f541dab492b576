// Compiled into the test programs that run the toolkit. The toolkit is not
// built for the thread sanitizer, which cannot see the locks inside it, so
// the memory it hands between threads (posted events, its own worker
// threads) looks unguarded. Accesses made from within uninstrumented
// libraries are therefore not watched; every access of our own code still is.
// Tests that start helper programs fork from a process the toolkit has made
// threads in; the child only runs exec, so the fork check is switched off.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1:die_after_fork=0";
}
