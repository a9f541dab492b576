/*
 * Checks that a ControlConfiguration starts with fixed placeholder values and takes new ones from
 * a configuration text. One test builds the object directly and reads some getters and the list of
 * attribute names. The other passes XML to a GraphFactory, which obtains the object from the small
 * class factory defined here, and then reads back the name and the nine settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/GraphFactory.h"
#include "framework/GraphNodeFactory.h"
#include "players/control/ControlConfiguration.h"

namespace {

class ConfigurationFactory : public GraphNodeFactory {
public:
    // Compares with the bare class name, so the "zb:" prefix of the tag must be gone when the name
    // arrives here. Any other name gives null.
    GraphNodePattern* create(const std::string& className) override {
        return className == "ControlConfiguration" ? new ControlConfiguration() : nullptr;
    }
};

std::vector<std::string> attributeNames(GraphNodePattern& node) {
    std::vector<std::string> names;
    for (NameValueElement* element : node.getAttributes()) names.push_back(element->getName());
    return names;
}

}  // namespace

TEST(ControlConfiguration, DefaultsBeforeTheConfigurationSetsThem) {
    ControlConfiguration configuration;
    EXPECT_EQ(configuration.getName(), "NAME_NOT_SET");
    EXPECT_EQ(configuration.getClassType(), "ControlConfiguration");
    EXPECT_EQ(configuration.getPlayerVersion(), "VALUE NOT SET");
    EXPECT_EQ(configuration.getRegistrationPage(), "VALUE NOT SET");
    EXPECT_EQ(configuration.getHttpServerPort(), 0);

    // The object's own attributes follow those every graph object has.
    std::vector<std::string> names = attributeNames(configuration);
    // One inherited name and the nine own ones are the minimum. ASSERT ends the test on a shorter
    // list, where names.end() - 9 would point before the beginning.
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names.front(), "name");
    names.erase(names.begin(), names.end() - 9);
    EXPECT_EQ(names, (std::vector<std::string>{"downloadStatusServer", "secureServerPort", "playerUpdateServer",
                                               "serverVersionFile", "playerVersion", "serverType", "httpServerPort",
                                               "registrationServer", "registrationPage"}));
}

TEST(ControlConfiguration, TakesItsValuesFromTheConfiguration) {
    ConfigurationFactory classes;
    GraphFactory factory;
    factory.addFactory(&classes);
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<zb:ControlConfiguration name=\"controlConfiguration\" downloadStatusServer=\"status.example\""
        " secureServerPort=\"443\" playerUpdateServer=\"update.example\" serverVersionFile=\"/version.xml\""
        " playerVersion=\"1.0.7\" serverType=\"Beta\" httpServerPort=\"8080\""
        " registrationServer=\"news.example\" registrationPage=\"/join.php\"/>"));
    // The cast gives null both for an empty root and for an object of another class, so the check
    // must come before the first use. The root pointer keeps the ownership.
    auto* configuration = dynamic_cast<ControlConfiguration*>(root.get());
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->getName(), "controlConfiguration");
    EXPECT_EQ(configuration->getDownloadStatusServer(), "status.example");
    EXPECT_EQ(configuration->getSecureServerPort(), 443);
    EXPECT_EQ(configuration->getPlayerUpdateServer(), "update.example");
    EXPECT_EQ(configuration->getServerVersionFile(), "/version.xml");
    EXPECT_EQ(configuration->getPlayerVersion(), "1.0.7");
    EXPECT_EQ(configuration->getServerType(), "Beta");
    EXPECT_EQ(configuration->getHttpServerPort(), 8080);
    EXPECT_EQ(configuration->getRegistrationServer(), "news.example");
    EXPECT_EQ(configuration->getRegistrationPage(), "/join.php");
}
