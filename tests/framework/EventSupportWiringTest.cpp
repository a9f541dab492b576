/*
 * Checks how named links attach listeners to an event source, once through a graph loaded from XML
 * text and once by calling addObjectPointer directly. The first test reads the resulting listener
 * order and call thread count back from the graph; the second passes names that must throw.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/Listener.h"
#include "framework/StateContext.h"
#include "framework/ZembException.h"

// A configuration element wires several listeners by numbered links, in the
// order of the link names; they get their call threads when the source is
// initialised after the last of them is linked.
TEST(EventSupportWiring, NumberedListenerLinksAddListenersInOrder) {
    GraphFactory factory;
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<cfg:Container name=\"root\">"
        "<mvc:EventSupport name=\"early\" synchronousEvents=\"false\""
        " listener=\"*b\" listener2=\"*a\" listener3=\"*c\"/>"
        "<cfg:StateContext name=\"a\"/><cfg:StateContext name=\"b\"/><cfg:StateContext name=\"c\"/>"
        "<mvc:EventSupport name=\"late\" listener=\"*c\" listener2=\"*a\"/>"
        "</cfg:Container>"));
    ASSERT_NE(root, nullptr);
    auto* early = dynamic_cast<EventSupport*>(root->getGraphNode("early"));
    auto* late = dynamic_cast<EventSupport*>(root->getGraphNode("late"));
    auto* a = dynamic_cast<Listener*>(root->getGraphNode("a"));
    auto* b = dynamic_cast<Listener*>(root->getGraphNode("b"));
    auto* c = dynamic_cast<Listener*>(root->getGraphNode("c"));
    ASSERT_TRUE(early && late && a && b && c);
    // The link names give b, a, c although the nodes are declared later and as a, b, c, so neither
    // declaration order nor forward references may disturb the result.
    EXPECT_EQ(early->getListeners(), (std::vector<Listener*>{b, a, c}));
    EXPECT_EQ(early->getCallThreadCount(), 3u);
    EXPECT_EQ(late->getListeners(), (std::vector<Listener*>{c, a}));
}

TEST(EventSupportWiring, OtherLinkNamesAreRefused) {
    EventSupport source;
    StateContext listener;
    for (const char* name : {"listeners", "listener2a", "listener-2", "Listener", "2listener", ""}) {
        EXPECT_THROW(source.addObjectPointer(name, &listener), ZembException) << name;
    }
    // A refused name must throw before anything is added, so six failed attempts leave the list
    // empty.
    EXPECT_TRUE(source.getListeners().empty());
}
