#ifndef ZEMB_FRAMEWORK_EVENT_H
#define ZEMB_FRAMEWORK_EVENT_H

#include <cstdint>
#include <string>

// One message between view, control and models: a message id and a text
// payload. It is copied whenever it is passed on, so every listener works on
// its own copy.
class Event {
public:
    Event() = default;
    Event(int32_t id, const std::string& payload) : id_(id), payload_(payload) {}

    int32_t getId() const { return id_; }
    std::string getPayload() const { return payload_; }
    void set(int32_t id, const std::string& payload) {
        id_ = id;
        payload_ = payload;
    }

private:
    int32_t id_ = 0;
    std::string payload_;
};

#endif
