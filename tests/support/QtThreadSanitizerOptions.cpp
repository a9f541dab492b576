// Compiled into the test programs that run the toolkit. The toolkit is not
// built for the thread sanitizer, which cannot see the locks inside it, so
// the memory it hands between threads (posted events, its own worker
// threads) looks unguarded. Accesses made from within uninstrumented
// libraries are therefore not watched; every access of our own code still is.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
