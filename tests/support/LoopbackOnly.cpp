#include <cstdlib>
#include <initializer_list>

// The suite talks only to its own loopback servers: a proxy configured in
// the environment must not take the requests elsewhere. Runs before main,
// while the process has a single thread.
namespace {
const bool proxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    return true;
}();
}  // namespace
