/*
 * Collects characters into a line and logs it at each line break; both buffer paths, single
 * characters and blocks, end in `put`.
 */
#include "framework/ProcessLogStream.h"

#include "framework/ProcessLog.h"

// The base is built before buffer_, so the buffer is attached afterwards.
ProcessLogStream::ProcessLogStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

// buffer_ is destroyed before the ostream base, so it is detached first.
ProcessLogStream::~ProcessLogStream() { rdbuf(nullptr); }

ProcessLogStream::LineBuffer::~LineBuffer() {
    if (!line_.empty()) writeProcessLog(line_);
}

ProcessLogStream::LineBuffer::int_type ProcessLogStream::LineBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
    // Any value other than end-of-file reports success to the stream.
    return traits_type::not_eof(c);
}

std::streamsize ProcessLogStream::LineBuffer::xsputn(const char* s, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) put(s[i]);
    return count;
}

void ProcessLogStream::LineBuffer::put(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    // An empty line (some diagnostics end with one) makes no entry.
    if (!line_.empty()) writeProcessLog(line_);
    line_.clear();
}
