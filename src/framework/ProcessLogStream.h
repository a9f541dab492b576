#ifndef ZEMB_FRAMEWORK_PROCESSLOGSTREAM_H
#define ZEMB_FRAMEWORK_PROCESSLOGSTREAM_H

#include <ostream>
#include <streambuf>
#include <string>

// An output stream whose lines go to the process-wide log, one entry a line
// (writeProcessLog): the diagnostics of readers that write to a stream (the
// MP4 box reader) reach the log file a user switches on, not the terminal,
// which is kept for what the user is told. Empty lines make no entry; a line left without its line
// break is logged when the stream goes. One stream serves one thread at a
// time, as any stream does.
class ProcessLogStream : public std::ostream {
public:
    ProcessLogStream();
    ~ProcessLogStream() override;
    ProcessLogStream(const ProcessLogStream&) = delete;
    ProcessLogStream& operator=(const ProcessLogStream&) = delete;

private:
    class LineBuffer : public std::streambuf {
    public:
        ~LineBuffer() override;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize count) override;

    private:
        void put(char c);
        std::string line_;
    };

    LineBuffer buffer_;
};

#endif
