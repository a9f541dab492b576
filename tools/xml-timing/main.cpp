// Times parsing and writing of a configuration-sized document through
// XmlUtility: xml-timing [objects] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/XmlUtility.h"

// Builds one XML text in memory, then in each round parses it and writes the resulting tree back,
// adding up the two times separately. The averages and rates come from these sums, so setting up
// the text is not timed.
int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::atoi(argv[1]) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    std::string text = "<zp:Container xmlns:zp=\"urn:zemb\" name=\"root\">\n";
    for (int i = 0; i < objects; ++i) {
        // Each object adds attributes, an escaped ampersand and a nested child, so the parser
        // meets more than bare tags.
        text += "  <zp:EventSupport name=\"object" + std::to_string(i) +
                "\" synchronousEvents=\"true\" listener=\"*object0\" note=\"a &amp; b\"><zp:Child name=\"c" +
                std::to_string(i) + "\"/></zp:EventSupport>\n";
    }
    text += "</zp:Container>\n";

    XmlUtility xml;
    using Clock = std::chrono::steady_clock;
    double parseSeconds = 0;
    double writeSeconds = 0;
    std::size_t written = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        DomDocumentPtr document = xml.parseDom(text.data(), text.size());
        // One reading ends the parse and starts the write. The tree and the written text are freed
        // at the end of the round, outside both intervals.
        const auto parsed = Clock::now();
        std::unique_ptr<RawXml> raw = xml.writeNode(document.get());
        const auto done = Clock::now();
        parseSeconds += std::chrono::duration<double>(parsed - start).count();
        writeSeconds += std::chrono::duration<double>(done - parsed).count();
        written = raw ? static_cast<std::size_t>(raw->getSize()) : 0;
    }
    std::printf("document: %zu bytes, %d objects; written: %zu bytes\n", text.size(), objects, written);
    // With 200 rounds, 0.5 s in total gives 2.5 ms per document; a text of 100000 bytes then makes
    // 40 MB/s.
    std::printf("parseDom: %.3f ms per document (%.1f MB/s)\n", 1000 * parseSeconds / rounds,
                text.size() * rounds / parseSeconds / 1e6);
    std::printf("writeNode: %.3f ms per document (%.1f MB/s)\n", 1000 * writeSeconds / rounds,
                written * rounds / writeSeconds / 1e6);
    return 0;
}
