/*
 * Measures how fast object graphs are built from XML text and written back. One generator makes a
 * nested configuration whose size follows the benchmark argument, and the load benchmarks parse it
 * through the plain and the restricted factory, both creating nodes through the same small part
 * factory. The other two load a graph once, outside the timed loop, then time only writing it out
 * or building the object behind the root's reference.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/GnpReference.h"
#include "framework/GraphFactory.h"
#include "framework/GraphNodeFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/TypedNameValueElements.h"

namespace {

// A configured object with a few typed attributes and any number of links.
class Part : public GraphNode {
public:
    // Member initialisers run before this body, so the addresses registered here belong to
    // finished elements.
    Part() {
        addAttribute(&label_);
        addAttribute(&size_);
        addAttribute(&enabled_);
    }
    // Takes ownership of the maker reference and drops peer links; links of other names go to the
    // base class.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override {
        if (linkName == "maker") {
            maker_.reset(dynamic_cast<GnpReference*>(object));
            return;
        }
        // Peers form a ring within each group, and nothing is stored for them, so no part owns or
        // points back at another.
        if (linkName == "peer") return;
        GraphNode::addObjectPointer(linkName, object);
    }
    GnpReference* maker() { return maker_.get(); }

private:
    StringNameValueElement label_{"label", "none"};
    IntNameValueElement size_{"size", 0};
    BoolNameValueElement enabled_{"enabled", false};
    std::unique_ptr<GnpReference> maker_;
};

class PartFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override {
        return className == "Part" ? new Part() : nullptr;
    }
};

// `groups` groups of ten parts; every part links the next one (deferred) and
// the group before it (immediate).
std::string configuration(int groups) {
    std::string text = "<cfg:Part name=\"root\" maker=\"#template\">";
    for (int g = 0; g < groups; ++g) {
        const std::string group = "g" + std::to_string(g);
        // The first group has no predecessor and so gets no peer; group 1 gets peer="*g0".
        text += "<cfg:Part name=\"" + group + "\"" + (g > 0 ? " peer=\"*g" + std::to_string(g - 1) + "\"" : "") + ">";
        for (int p = 0; p < 10; ++p) {
            // The modulo closes the ring: part 9 links to part 0, since (9 + 1) % 10 is 0.
            text += "<cfg:Part name=\"" + group + "p" + std::to_string(p) + "\" label=\"part &amp; parcel\" size=\"" +
                    std::to_string(p) + "\" enabled=\"true\" peer=\"*" + group + "p" + std::to_string((p + 1) % 10) +
                    "\"/>\n";
        }
        text += "</cfg:Part>";
    }
    text += "<cfg:Part name=\"template\" instantiate=\"false\"><cfg:Part name=\"t1\" peer=\"*t2\"/>"
            "<cfg:Part name=\"t2\"/></cfg:Part></cfg:Part>";
    return text;
}

void loadConfiguration(benchmark::State& state) {
    PartFactory parts;
    GraphFactory factory;
    factory.addFactory(&parts);
    const std::string text = configuration(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The graph is destroyed at the end of each pass, so the time covers teardown as well as
        // loading.
        std::unique_ptr<GraphNodePattern> root(factory.loadString(text));
        benchmark::DoNotOptimize(root.get());
    }
    // Ten parts plus their group make 11, and the root adds one: 10 groups count as 111 items. The
    // template's three elements are not counted.
    state.SetItemsProcessed(state.iterations() * (state.range(0) * 11 + 1));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(loadConfiguration)->Arg(10)->Arg(100);

void loadRestricted(benchmark::State& state) {
    PartFactory parts;
    RestrictedGraphFactory factory({&parts});
    const std::string text = configuration(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<GraphNodePattern> root(factory.loadString(text));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) * 11 + 1));
}
BENCHMARK(loadRestricted)->Arg(100);

void writeTree(benchmark::State& state) {
    PartFactory parts;
    GraphFactory factory;
    factory.addFactory(&parts);
    std::unique_ptr<GraphNodePattern> root(factory.loadString(configuration(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        std::string text = factory.buildElement(root.get());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) * 11 + 1));
}
BENCHMARK(writeTree)->Arg(100);

void onDemandBuild(benchmark::State& state) {
    PartFactory parts;
    GraphFactory factory;
    factory.addFactory(&parts);
    std::unique_ptr<GraphNodePattern> root(factory.loadString(configuration(10)));
    // The reference belongs to the root, which must therefore outlive the loop.
    GnpReference* reference = static_cast<Part*>(root.get())->maker();
    for (auto _ : state) {
        std::unique_ptr<GraphNodePattern> built(reference->getGraphNodePattern());
        benchmark::DoNotOptimize(built.get());
    }
}
BENCHMARK(onDemandBuild);

}  // namespace
