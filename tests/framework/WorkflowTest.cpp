/*
 * Checks how a Workflow turns a received run list into calls of its targets. The fixture gives it
 * a parameter factory and two named targets that write to a common log. Each routed text is read
 * into call sets, and for each set in turn the child with the matching target name is executed.
 * The log then shows which targets ran and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/GraphFactory.h"
#include "framework/MVC.h"
#include "framework/ParameterFactory.h"
#include "framework/Workflow.h"
#include "framework/ZembException.h"

namespace {

// Notes every run in a shared log.
class RecordingTarget : public ActionControl {
public:
    // The log is borrowed, and execute() writes to it, so it must exist whenever a target is run.
    RecordingTarget(const std::string& name, std::vector<std::string>* log) : log_(log) { setName(name); }
    void execute() override { log_->push_back(getName()); }

private:
    std::vector<std::string>* log_;
};

// One entry of a run list. The target name decides what is run, while the entry's own name is only
// a label.
std::string item(const std::string& name, const std::string& target) {
    return "<pg:CallParameters name=\"" + name + "\" targetName=\"" + target +
           "\" skip=\"false\"><pg:Parameter paramName=\"file\" value=\"a.avi\"/></pg:CallParameters>";
}

std::string runList(const std::string& items) {
    return "<pg:RunList xmlns:pg=\"com.zemb.util.parameterGenerator.\" name=\"runs\">" + items + "</pg:RunList>";
}

class WorkflowTest : public ::testing::Test {
protected:
    WorkflowTest() {
        workflow.setFactory(&parameters);
        // The workflow takes the targets over; the fixture keeps no pointer to delete them by.
        workflow.addGraphNode(new RecordingTarget("player", &log));
        workflow.addGraphNode(new RecordingTarget("skin", &log));
    }

    void route(const std::string& text) { workflow.processXmlEvent(text.data(), text.size()); }

    // Declared before the workflow, so the factory it points to is destroyed after it.
    ParameterFactory parameters;
    Workflow workflow;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(WorkflowTest, RunsTheTargetsInDocumentOrder) {
    // Routing works without a graph factory; the parameter factory alone is enough.
    EXPECT_EQ(workflow.getGraphFactory(), nullptr);
    EXPECT_EQ(workflow.getFactory(), &parameters);
    route(runList(item("one", "skin") + item("two", "player") + item("three", "skin")));
    // A target named by two entries runs twice, once at each place.
    EXPECT_EQ(log, (std::vector<std::string>{"skin", "player", "skin"}));

    log.clear();
    route(runList(""));
    EXPECT_TRUE(log.empty());
}

TEST_F(WorkflowTest, AnUnknownTargetStopsTheRouting) {
    testing::internal::CaptureStdout();
    route(runList(item("one", "player") + item("two", "nobody") + item("three", "skin")));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Workflow::processXmlEvent() There is no MVC object named : nobody\n");
    // The entry before the unknown name has already run and is not undone. The one after it is
    // skipped, although its target exists.
    EXPECT_EQ(log, std::vector<std::string>{"player"});
}

TEST_F(WorkflowTest, RoutedTextMakesNothingButParameters) {
    GraphFactory graphFactory;
    // Even with a full graph factory set, routed text stays limited to the parameter classes: the
    // GraphNode below is refused.
    workflow.setGraphFactory(&graphFactory);
    EXPECT_THROW(route("<pg:RunList"), ZembException);
    EXPECT_THROW(route(runList("<EventSupport name=\"player\"/>")), MvcNotFoundException);
    EXPECT_THROW(route(runList("<GraphNode name=\"x\"/>")), MvcNotFoundException);
    // A reference is a plain target name.
    testing::internal::CaptureStdout();
    route(runList(item("one", "*player")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Workflow::processXmlEvent() There is no MVC object named : *player\n");
    EXPECT_TRUE(log.empty());
    // A failed exchange routes nothing and raises nothing.
    workflow.processXmlFailure();
    // Routing still works after the refused texts and the failed exchange.
    route(runList(item("one", "player")));
    EXPECT_EQ(log, std::vector<std::string>{"player"});
}
