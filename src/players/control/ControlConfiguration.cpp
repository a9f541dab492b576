/*
 * Builds the settings node: each value is a member with a fixed attribute name, registered with
 * the node by pointer. The text members start from one shared placeholder.
 */
#include "players/control/ControlConfiguration.h"

namespace {
const char* const kNotSet = "VALUE NOT SET";
}

ControlConfiguration::ControlConfiguration()
    : downloadStatusServer_("downloadStatusServer", kNotSet),
      secureServerPort_("secureServerPort"),
      playerUpdateServer_("playerUpdateServer", kNotSet),
      serverVersionFile_("serverVersionFile", kNotSet),
      playerVersion_("playerVersion", kNotSet),
      serverType_("serverType", kNotSet),
      httpServerPort_("httpServerPort"),
      registrationServer_("registrationServer", kNotSet),
      registrationPage_("registrationPage", kNotSet) {
    setClassType("ControlConfiguration");
    setName("NAME_NOT_SET");
    // The list mixes text and integer elements, so each address is cast to the common base;
    // without the casts the braces would have no single type to deduce. A new setting needs a
    // member, an initialiser with its name and an entry here.
    for (NameValueElement* element :
         {static_cast<NameValueElement*>(&downloadStatusServer_), static_cast<NameValueElement*>(&secureServerPort_),
          static_cast<NameValueElement*>(&playerUpdateServer_), static_cast<NameValueElement*>(&serverVersionFile_),
          static_cast<NameValueElement*>(&playerVersion_), static_cast<NameValueElement*>(&serverType_),
          static_cast<NameValueElement*>(&httpServerPort_), static_cast<NameValueElement*>(&registrationServer_),
          static_cast<NameValueElement*>(&registrationPage_)}) {
        addAttribute(element);
    }
}
