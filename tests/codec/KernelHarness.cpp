/*
 * Runs one kernel case through the portable function table and through each SIMD table in turn,
 * and compares the bytes left in the buffers. For every input pattern expectFormsAgree builds the
 * contents once, copies them, gives one set to each form and hands both to compare. Entry 0 of
 * kernelForms() is the portable reference, so the comparison starts at entry 1. A failure ends the
 * patterns for that form only, and the next form is still checked.
 */
#include "KernelHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "KernelForms.h"
#include "codec/cpu_dispatch.h"

namespace codec_test {

namespace {

enum class Pattern { Random, AllMin, AllZero, AllMax };

const char* patternName(Pattern p)
{
    switch (p) {
    case Pattern::Random:
        return "random";
    case Pattern::AllMin:
        return "all minimum";
    case Pattern::AllZero:
        return "all zero";
    default:
        return "all maximum";
    }
}

size_t bytesOf(const KernelBuffer& buffer)
{
    return buffer.elements * (buffer.kind == KernelBuffer::U8 ? 1 : 2);
}

// Expects bytes to be sized by bytesOf already. Only the Random pattern draws from rng, so the
// fixed patterns do not advance the generator.
void fill(const KernelBuffer& buffer, std::vector<uint8_t>& bytes, Pattern pattern, std::mt19937& rng)
{
    std::uniform_int_distribution<int> any(buffer.minValue, buffer.maxValue);
    for (size_t i = 0; i < buffer.elements; ++i) {
        int v;
        switch (pattern) {
        case Pattern::Random:
            v = any(rng);
            break;
        case Pattern::AllMin:
            v = buffer.minValue;
            break;
        case Pattern::AllZero:
            // A domain without zero falls back to its minimum, so a kernel does not see values
            // outside its declared range: 100..104 is filled with 100.
            v = buffer.minValue <= 0 && buffer.maxValue >= 0 ? 0 : buffer.minValue;
            break;
        default:
            v = buffer.maxValue;
            break;
        }
        if (buffer.kind == KernelBuffer::U8) {
            bytes[i] = static_cast<uint8_t>(v);
        } else {
            int16_t s = static_cast<int16_t>(v);
            // The elements live in a byte vector, so 16-bit values are copied in and not stored
            // through a cast pointer.
            std::memcpy(&bytes[2 * i], &s, 2);
        }
    }
}

void runOnce(const KernelCase& kernel, const function_table& table, std::vector<std::vector<uint8_t>>& buffers)
{
    std::vector<void*> pointers;
    for (std::vector<uint8_t>& b : buffers) {
        pointers.push_back(b.data());
    }
    kernel.run(table, pointers);
}

bool compare(const KernelCase& kernel, const std::vector<std::vector<uint8_t>>& portable,
             const std::vector<std::vector<uint8_t>>& simd, const std::string& pattern, const std::string& form)
{
    for (size_t b = 0; b < portable.size(); ++b) {
        const size_t unit = kernel.buffers[b].kind == KernelBuffer::U8 ? 1 : 2;
        for (size_t i = 0; i < portable[b].size(); i += unit) {
            if (std::memcmp(&portable[b][i], &simd[b][i], unit) != 0) {
                ADD_FAILURE() << kernel.name << ": " << pattern << " input, buffer " << b << ", element "
                              << i / unit << ": portable and " << form << " forms differ";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Fills a throwaway table just for the return value. Tests call this first and skip, because
// expectFormsAgree has no pairs to run when the portable form is the only one.
bool simdFormsAvailable()
{
    function_table table;
    return fill_sse2_functions(&table);
}

void expectFormsAgree(const KernelCase& kernel, int randomRounds)
{
    const std::vector<KernelForm> forms = kernelForms();
    for (size_t f = 1; f < forms.size(); ++f) {
        // Reseeded for each form, so all SIMD forms start from the same random sequence, while
        // successive rounds within a form draw new contents.
        std::mt19937 rng(12345);
        std::vector<Pattern> patterns(static_cast<size_t>(randomRounds), Pattern::Random);
        patterns.insert(patterns.end(), {Pattern::AllMin, Pattern::AllZero, Pattern::AllMax});
        for (Pattern pattern : patterns) {
            std::vector<std::vector<uint8_t>> a;
            for (const KernelBuffer& buffer : kernel.buffers) {
                a.emplace_back(bytesOf(buffer));
                fill(buffer, a.back(), pattern, rng);
            }
            // Copied before either run, because kernels write into these buffers and the second
            // form must see the untouched input.
            std::vector<std::vector<uint8_t>> b = a;
            runOnce(kernel, forms[0].table, a);
            runOnce(kernel, forms[f].table, b);
            if (!compare(kernel, a, b, patternName(pattern), forms[f].name)) {
                break;  // one report per kernel case and form
            }
        }
    }
}

}  // namespace codec_test
