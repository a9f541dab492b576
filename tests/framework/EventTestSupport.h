#ifndef ZEMB_TESTS_EVENTTESTSUPPORT_H
#define ZEMB_TESTS_EVENTTESTSUPPORT_H

#include <mutex>
#include <string>
#include <vector>

#include "framework/EnumMessages.h"
#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "framework/NameValueElement.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/ZembException.h"

// A logger that keeps every message and may be used from any thread.
class SharedRecordingLogger : public LoggerContextInterface {
public:
    void enableFileLogging() override {}
    void clearLog() override {}
    void reopenLog() override {}
    void logError(const std::string& error, const std::string&, int) override { log(error); }
    void log(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(message);
    }
    void setApplicationName(const std::string&) override {}
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_;
    }
    size_t countStartingWith(const std::string& head) {
        size_t count = 0;
        for (const std::string& m : messages()) count += m.compare(0, head.size(), head) == 0;
        return count;
    }

private:
    std::mutex lock_;
    std::vector<std::string> messages_;
};

// The current environment for the lifetime of a test, with a shared logger.
class SharedRecordingEnvironment : public EnvironmentInterface {
public:
    SharedRecordingEnvironment() { setInstance(this); }
    LoggerContextInterface* getLoggerContext() override { return &logger; }
    SharedRecordingLogger logger;
};

// A small message table, installed for the lifetime of a test.
class TestMessages : public EnumMessages {
public:
    TestMessages() : previous_(enumMessages.exchange(this)) {}
    ~TestMessages() override { enumMessages.store(previous_); }
    int32_t getId(const std::string& name) override { return name == "PING" ? 1 : name == "PONG" ? 2 : -1; }
    std::string getName(int32_t id) override {
        if (id == 1) return "PING";
        if (id == 2) return "PONG";
        return "Unknown event Id: " + std::to_string(id);
    }

private:
    EnumMessages* previous_;
};

// Sets an attribute element from its text, as the configuration does.
inline void configure(NameValueElement& element, const std::string& text) {
    PropertyNameValueElementVisitor visitor;
    visitor.setPropertyName(element.getName());
    visitor.setPropertyValue(text);
    try {
        element.accept(visitor);
    } catch (const VisitorConfigurationException& e) {
        if (e.getId() != VisitorConfigurationException::visitorSucceeded) throw;
    }
}

#endif
