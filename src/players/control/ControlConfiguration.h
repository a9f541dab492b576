#ifndef ZEMB_PLAYERS_CONTROL_CONTROLCONFIGURATION_H
#define ZEMB_PLAYERS_CONTROL_CONTROLCONFIGURATION_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"
#include "framework/NameValueElement.h"
#include "framework/TypedNameValueElements.h"

// The player's network and version settings, from the built-in
// configuration: the servers and paths of the version check and of the
// newsletter sign-up, the HTTP port and the version text of this build. The
// version model, the sign-up model and the view read them through the link
// "controlConfiguration".
//
// Until the configuration sets them the texts read "VALUE NOT SET" and the
// ports 0.
class ControlConfiguration : public GraphNode {
public:
    ControlConfiguration();

    std::string getDownloadStatusServer() { return downloadStatusServer_.getValue(); }
    int32_t getSecureServerPort() const { return secureServerPort_.get(); }
    std::string getPlayerUpdateServer() { return playerUpdateServer_.getValue(); }
    std::string getServerVersionFile() { return serverVersionFile_.getValue(); }
    std::string getPlayerVersion() { return playerVersion_.getValue(); }
    std::string getServerType() { return serverType_.getValue(); }
    int32_t getHttpServerPort() const { return httpServerPort_.get(); }
    std::string getRegistrationServer() { return registrationServer_.getValue(); }
    std::string getRegistrationPage() { return registrationPage_.getValue(); }

private:
    StringNameValueElement downloadStatusServer_;
    IntNameValueElement secureServerPort_;
    StringNameValueElement playerUpdateServer_;
    StringNameValueElement serverVersionFile_;
    StringNameValueElement playerVersion_;
    StringNameValueElement serverType_;
    IntNameValueElement httpServerPort_;
    StringNameValueElement registrationServer_;
    StringNameValueElement registrationPage_;
};

#endif
