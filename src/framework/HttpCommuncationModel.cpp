/*
 * Carries a request from an event to an HTTP exchange and its outcome back as another event.
 * propertyChange parses the payload and runs an HttpAdapter, which reports back through
 * processXmlEvent or processXmlFailure; both end in answer. The two sides share settings, written
 * before the request starts and read when the reply is judged, so it must not change in between.
 */
#include "framework/HttpCommuncationModel.h"

#include <cstring>
#include <sstream>

#include "framework/EventSupport.h"
#include "tools/ThreadBodyGuard.h"
#include "tools/http/HttpAdapter.h"

namespace {

const std::string htmlPageStart = "<!DOCTYPE HTML";

}  // namespace

HttpCommuncationModel::HttpCommuncationModel()
    : connectTimeout_("connectTimeout", HttpTransferLimits::defaultConnectTimeout),
      totalTimeout_("totalTimeout", HttpTransferLimits::defaultTotalTimeout),
      maxReplySize_("maxReplySize", static_cast<int32_t>(HttpTransferLimits::defaultMaxReplySize)) {
    addAttribute(&connectTimeout_);
    addAttribute(&totalTimeout_);
    addAttribute(&maxReplySize_);
}

HttpCommuncationModel::~HttpCommuncationModel() = default;

void HttpCommuncationModel::propertyChange(Event event) {
    if (event.getId() != requestId) return;
    std::istringstream text(event.getPayload());
    HttpRequestSettings request;
    // A text that cannot be parsed is still answered, with message 8, so the requester is told of
    // the failure.
    if (!(text >> request)) {
        // Never the text itself: its path may hold the sign-up form.
        writeProcessLog("HttpCommuncationModel::propertyChange the request text holds no complete request (" +
                         std::to_string(event.getPayload().size()) + " bytes)");
        answer(failureId, std::string());
        return;
    }
    // Stored only after a complete parse, so a bad text leaves the previous record as it was.
    settings = request;

    HttpTransferLimits limits;
    limits.connectTimeout = connectTimeout_.get();
    limits.totalTimeout = totalTimeout_.get();
    // Zero or less keeps the default. The test precedes the cast because -1 would turn into the
    // largest std::size_t.
    if (maxReplySize_.get() > 0) limits.maxReplySize = static_cast<std::size_t>(maxReplySize_.get());

    HttpAdapter adapter(this, settings.getHost(), settings.getPort(), settings.getPath(), settings.getFlag(),
                        settings.getEncrypted(), settings.getContentType());
    adapter.setLimits(limits);
    adapter.setFlag(true);
    adapter.sendRequest(settings.getQuery());
    // Leaving the scope waits until the answer has been fired.
}

void HttpCommuncationModel::processXmlEvent(const char* data, std::size_t length) {
    // The reply ends at the first zero byte or at length, whichever comes first: "ab\0cd" with
    // length 5 gives "ab".
    std::string reply = data == nullptr ? std::string() : std::string(data, strnlen(data, length));
    const std::string& contentType = settings.getContentType();
    // Content types other than the two below are not judged, so even an empty reply goes out as
    // message 7.
    bool usable = true;
    if (contentType == HttpRequestSettings::textXml) {
        usable = !reply.empty() && reply.compare(0, htmlPageStart.size(), htmlPageStart) != 0;
    } else if (contentType == HttpRequestSettings::textHtml) {
        usable = !reply.empty();
    }
    if (usable) {
        answer(replyId, reply);
    } else {
        answer(failureId, std::string());
    }
}

void HttpCommuncationModel::processXmlFailure() { answer(failureId, std::string()); }

void HttpCommuncationModel::answer(int id, const std::string& text) {
    if (eventSupport == nullptr) {
        writeProcessLog("HttpCommuncationModel " + getName() + " has no eventSupport for message " +
                         std::to_string(id));
        return;
    }
    eventSupport->fireEvent(Event(id, text));
}
