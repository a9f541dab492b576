/*
 * Checks the parameter classes in memory, without any XML. The factory turns class names into
 * objects, fresh objects carry fixed placeholder texts, and the typed forms keep a text next to
 * their native value. The sets name their children after themselves and look values up by name,
 * and a run list creates the call sets it holds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/CallParameters.h"
#include "framework/CallResults.h"
#include "framework/Parameter.h"
#include "framework/ParameterFactory.h"
#include "framework/RunList.h"

TEST(Parameter, VocabularyAndDefaults) {
    ParameterFactory factory;
    const char* classes[] = {"CallResults",   "Parameter", "ParameterInt",  "ParameterLong",
                             "ParameterBool", "RunList",   "CallParameters"};
    for (const char* name : classes) {
        std::unique_ptr<GraphNodePattern> object(factory.create(name));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->getPrefix(), "pg");
        EXPECT_EQ(object->getNameSpace(), "com.zemb.util.parameterGenerator.");
    }
    // The name must match exactly: "parameter" differs from a known class only in its case. An
    // unknown name gives null here, not an exception.
    EXPECT_EQ(factory.create("parameter"), nullptr);
    EXPECT_EQ(factory.create("GraphNode"), nullptr);

    Parameter parameter;
    EXPECT_EQ(parameter.getClassType(), "Parameter");
    EXPECT_EQ(parameter.getTypeCode(), 1001);
    EXPECT_EQ(parameter.getParamName(), "PARAM NAME NOT SET");
    EXPECT_EQ(parameter.getValue(), "VALUE NOT SET");
    AttributeList& attributes = parameter.getAttributes();
    // The count guards the indexing below, and the positions are part of the check: paramName is
    // at 1 and value at 2.
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[1]->getName(), "paramName");
    EXPECT_EQ(attributes[2]->getName(), "value");

    CallResults results;
    EXPECT_EQ(results.getSuccess(), "SUCCESS NOT SET");
    CallParameters call;
    EXPECT_EQ(call.getSkip(), "SKIP NOT SET");
    EXPECT_EQ(call.getTargetName(), "TARGET NAME NOT SET");
    EXPECT_EQ(readAttributeValue(&call, "targetName"), "TARGET NAME NOT SET");
    // A name that is no attribute reads as an empty text, so it looks the same as an attribute
    // whose value is empty.
    EXPECT_EQ(readAttributeValue(&call, "missing"), "");
}

TEST(Parameter, TypedForms) {
    ParameterInt number;
    EXPECT_EQ(number.getClassType(), "Parameter");
    EXPECT_EQ(number.getTypeCode(), 1001);
    EXPECT_EQ(number.getValue(), "VALUE NOT SET");
    number.setInt(-5);
    EXPECT_EQ(number.getValue(), "-5");
    EXPECT_EQ(number.getInt(), -5);
    // A text set directly is not parsed, so getInt() still gives the -5 of the last setInt().
    number.setValue("12");
    EXPECT_EQ(number.getInt(), -5);

    ParameterLong wide;
    EXPECT_EQ(wide.getTypeCode(), 1004);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int; the result is the
    // smallest such value.
    wide.setLong(-2147483647 - 1);
    EXPECT_EQ(wide.getValue(), "-2147483648");

    ParameterBool flag;
    EXPECT_EQ(flag.getTypeCode(), 1003);
    EXPECT_EQ(flag.getValue(), "false");
    EXPECT_FALSE(flag.getBool());
    flag.setBool(true);
    EXPECT_EQ(flag.getValue(), "true");
    flag.setBool(false);
    EXPECT_EQ(flag.getValue(), "false");
}

TEST(Parameter, ChildrenAreNamedAfterTheSet) {
    CallResults results;
    results.setName("r");
    results.addResult("email", "a@b");
    results.addResult("fname", "Ann");
    GraphNodeList children = results.getGraphNodes();
    ASSERT_EQ(children.size(), 2u);
    // A child's name is the set's name, then "CParam00", then its index without padding. Index 1
    // of "r" gives rCParam001 and index 10 of "form" gives formCParam0010.
    EXPECT_EQ(children[0]->getName(), "rCParam000");
    EXPECT_EQ(children[1]->getName(), "rCParam001");
    EXPECT_EQ(dynamic_cast<Parameter*>(children[1])->getParamName(), "fname");
    EXPECT_EQ(dynamic_cast<Parameter*>(children[1])->getValue(), "Ann");

    CallResults form;
    form.setName("form");
    for (int i = 0; i < 11; ++i) form.addResult("p", "v");
    EXPECT_EQ(form.getGraphNodes()[10]->getName(), "formCParam0010");

    CallResults unnamed;
    unnamed.addResult("p", "v");
    // A set without a name lends its children the placeholder text instead.
    EXPECT_EQ(unnamed.getGraphNodes()[0]->getName(), "NAME NOT SETCParam000");

    CallParameters call;
    call.setName("p");
    call.addParameter("x", "first");
    // Equal names may be added twice, and the lookup answers with the first.
    call.addParameter("x", "second");
    call.addParameter("y", "");
    EXPECT_EQ(call.getGraphNodes()[0]->getName(), "pParam000");
    EXPECT_EQ(call.findParameterValue("x"), "first");
    EXPECT_EQ(call.findParameterValue("X"), "");
    EXPECT_EQ(call.findParameterValue("z"), "");
}

TEST(Parameter, RunListMakesOwnedSets) {
    RunList list;
    EXPECT_EQ(list.getClassType(), "RunList");
    ASSERT_EQ(list.getAttributes().size(), 1u);
    CallParameters* first = list.addCallParameters("one", "player", "false");
    CallParameters* second = list.addCallParameters("two", "skin", "true");
    ASSERT_EQ(list.getGraphNodes().size(), 2u);
    // The pointer handed back is the list's own child, so the test does not delete it.
    EXPECT_EQ(list.getGraphNodes()[0], first);
    EXPECT_EQ(first->getName(), "one");
    EXPECT_EQ(first->getTargetName(), "player");
    EXPECT_EQ(second->getSkip(), "true");
}
