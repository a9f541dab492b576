#include "framework/Builder.h"

#include <cstdlib>

#include "framework/GraphNodePattern.h"
#include "framework/LoggerContext.h"
#include "framework/ZembException.h"

namespace {

// Flushes and closes the log at process exit; harmless when the context is
// gone already or registered several times.
void destroyLoggerContextAtExit() { LoggerContext::destroyInstance(); }

}  // namespace

Builder::Builder(const std::string& configuration) : configuration_(configuration) {
    std::atexit(destroyLoggerContextAtExit);
}

Builder::~Builder() { deleteGraph(); }

void Builder::deleteGraph() {
    delete root_;
    root_ = nullptr;
}

void Builder::build() {
    GraphNodePattern* root = graphFactory_.loadString(configuration_.data(), configuration_.size());
    if (root != root_) delete root_;
    root_ = root;
    if (root_ == nullptr) throw ZembException("Unable to parse xml.");
}
