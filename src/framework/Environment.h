#ifndef ZEMB_FRAMEWORK_ENVIRONMENT_H
#define ZEMB_FRAMEWORK_ENVIRONMENT_H

#include <atomic>
#include <string>

#include "framework/EnvironmentInterface.h"
#include "framework/NameValueElement.h"

// The environment of the object graph ("Environment"): it names the
// application ("applicationName", default "application") and the platform
// ("linux"), and binds the process-wide logging context. The first
// environment to run `init` names the logging context, and with it the log
// file; the context lives until the last environment is destroyed.
class Environment : public EnvironmentInterface {
public:
    Environment();
    explicit Environment(const std::string& applicationName);
    ~Environment() override;

    void init() override;
    LoggerContextInterface* getLoggerContext() override;
    std::string getApplicationName() override;
    virtual std::string getPlatform();
    void setPlatform(const std::string& platform);

private:
    StringNameValueElement applicationName_;
    StringNameValueElement platform_;
};

#endif
