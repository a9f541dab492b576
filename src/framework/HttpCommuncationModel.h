#ifndef ZEMB_FRAMEWORK_HTTPCOMMUNCATIONMODEL_H
#define ZEMB_FRAMEWORK_HTTPCOMMUNCATIONMODEL_H

#include <string>

#include "framework/CommunicationModel.h"
#include "framework/TypedNameValueElements.h"

// Turns message 0 (the text form of an HttpRequestSettings) into one HTTP
// GET and answers on "eventSupport" with message 7 (the reply text) or 8
// (no usable reply, the empty text). propertyChange returns only after the
// answer has been fired; the answer is fired from the request thread, so the
// source that carries message 0 and the one that carries 7 and 8 must not be
// the same synchronous source.
//
// One request at a time: the reply is judged by the record of the last
// request. The attributes "connectTimeout" and "totalTimeout" (milliseconds)
// and "maxReplySize" (bytes) bound every exchange.
class HttpCommuncationModel : public CommunicationModel {
public:
    static constexpr int requestId = 0;
    static constexpr int replyId = 7;
    static constexpr int failureId = 8;

    HttpCommuncationModel();
    ~HttpCommuncationModel() override;

    void propertyChange(Event event) override;
    void processXmlEvent(const char* data, std::size_t length) override;
    void processXmlFailure() override;

private:
    void answer(int id, const std::string& text);

    IntNameValueElement connectTimeout_;
    IntNameValueElement totalTimeout_;
    IntNameValueElement maxReplySize_;
};

#endif
