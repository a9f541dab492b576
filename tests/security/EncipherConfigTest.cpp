/*
 * Checks that the configuration text built into the program and the text the encipher tool
 * generates both decipher, under the default key, to the exact bytes they were made from. The tool
 * runs as a child process on files in a temporary folder; its generated source is read back, the
 * string literals in it are joined and the result is deciphered in the test process. The failure
 * cases look at the exit status and at whether an output file appeared.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/EncipheredConfiguration.h"
#include "tools/security/KeyUtility.h"

namespace {

// Runs the tool without a shell; answers its exit status, -1 when it did not run.
int runTool(const std::vector<std::string>& arguments) {
    // execv takes a null-terminated array of writable char pointers. The array only borrows the
    // buffers of program and copies, so both must be complete before it is filled and must stay
    // alive until the child has called execv.
    std::vector<char*> argv;
    std::string program = ZEMB_ENCIPHER_CONFIG_TOOL;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process; the parent then sees 127, a status no test here expects.
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal answers -1, so a crash cannot pass for the tool's own statuses 1
    // and 2.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The cipher text of a generated source: its string literals joined.
std::string literalOf(const std::string& source) {
    std::string text;
    // Starting at the array's definition skips quotes that stand earlier in the source. From there
    // each round takes the text between two quotes, which relies on the literals holding no
    // escaped quote.
    std::size_t at = source.find("[] =");
    while (at != std::string::npos) {
        const std::size_t open = source.find('"', at);
        if (open == std::string::npos) break;
        const std::size_t close = source.find('"', open + 1);
        text += source.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    return text;
}

std::string decipherWithDefaultKey(const std::string& text) {
    CryptUtility cipher;
    KeyUtility keys;
    const auto key = keys.makeKey(KeyUtility::defaultKeyText);
    return cipher.decryptText(text, *key, KeyUtility::defaultAlgorithm);
}

}  // namespace

TEST(EncipherConfig, BuiltInTextDeciphersToTheXmlFileByteForByte) {
    const std::string xml = readWholeFile(std::string(ZEMB_SOURCE_DIR) + "/tests/security/fixtures/config.xml");
    // A file that cannot be opened reads as empty, so the size is checked before the bytes are
    // compared.
    ASSERT_GT(xml.size(), 1000u);
    const std::string text = zembEncipheredConfiguration;
    EXPECT_EQ(text.find("zp:"), std::string::npos);
    EXPECT_EQ(decipherWithDefaultKey(text), xml);
    // The entry point's road: decryptString answers the text and one zero byte.
    CryptUtility cipher;
    KeyUtility keys;
    const auto key = keys.makeKey(KeyUtility::defaultKeyText);
    EXPECT_EQ(cipher.decryptString(text, *key, KeyUtility::defaultAlgorithm), xml + std::string(1, '\0'));
}

TEST(EncipherConfig, ToolOutputDeciphersToAnyInputBytes) {
    TempFolder folder;
    std::string bytes;
    // i * 7 passes through all 256 byte values in 256 steps, and i / 256 moves each round on by
    // one: i = 0 gives 0, i = 256 gives 1793 & 0xFF = 1.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The empty input must come back as empty too. In the last one the backslash between the
    // question marks keeps them and the equals sign from forming a trigraph.
    const std::vector<std::string> inputs = {bytes, "", "<a/>\r\n\"quoted\" \\ ?\?= \xE6\x98\xA0"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string input = folder.file("in" + std::to_string(i) + ".xml");
        const std::string output = folder.file("out" + std::to_string(i) + ".cpp");
        writeWholeFile(input, inputs[i]);
        ASSERT_EQ(runTool({input, output, "someSymbol_2"}), 0);
        const std::string source = readWholeFile(output);
        EXPECT_NE(source.find("const char someSymbol_2[] ="), std::string::npos);
        EXPECT_EQ(decipherWithDefaultKey(literalOf(source)), inputs[i]) << i;
        EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
    }
}

TEST(EncipherConfig, ToolFailsWithoutWritingAnything) {
    TempFolder folder;
    const std::string input = folder.file("config.xml");
    writeWholeFile(input, "<config/>");
    const std::string output = folder.file("out.cpp");
    // Status 1 stands for a file that cannot be read or written, 2 for wrong arguments: a missing
    // one, or a symbol that is no C++ identifier.
    EXPECT_EQ(runTool({folder.file("missing.xml"), output, "symbol"}), 1);
    EXPECT_EQ(runTool({input, output, "not a symbol"}), 2);
    EXPECT_EQ(runTool({input, output, "9lives"}), 2);
    EXPECT_EQ(runTool({input, output}), 2);
    EXPECT_EQ(runTool({input, folder.file("no/such/folder/out.cpp"), "symbol"}), 1);
    EXPECT_FALSE(std::filesystem::exists(output));
}
