// Writes codec version 311 codes from the code tables in src/codec/tables,
// for hand-made pictures in the decoder core tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BitWriter.h"

namespace codec_test {

class V311Codes {
public:
    static const V311Codes& get()
    {
        static const V311Codes codes;
        return codes;
    }

    // Complete code of a pattern value (intra: leading bit included).
    std::string cbpIntra(int value) const { return at(cbpIntra_, value, "cbp intra"); }
    std::string cbpInter(int value) const { return at(cbpInter_, value, "cbp inter"); }
    // Magnitude code of a DC tree ("lum0", "lum1", "chrom0", "chrom1"); "ESC" for the escape.
    std::string dc(const std::string& tree, int magnitude) const
    {
        return at(dc_.at(tree), magnitude, "dc " + tree);
    }
    std::string dcEscape(const std::string& tree) const { return dcEscape_.at(tree); }
    // Ordinary coefficient code (without the sign bit) of a set ("intra-0" ... "inter-11").
    std::string coef(const std::string& set, int last, int run, int level) const
    {
        auto it = coef_.at(set).find(std::make_tuple(last, run, level));
        EXPECT_TRUE(it != coef_.at(set).end()) << set << " has no code for " << last << " " << run << " " << level;
        return it == coef_.at(set).end() ? std::string() : it->second;
    }
    // Escape items: "ESC_LEVEL", "ESC_RUN", "ESC_FIXED".
    std::string coefEscape(const std::string& set, const std::string& kind) const
    {
        return coefEscape_.at(set).at(kind);
    }
    // The code of a vector difference pair, or the escape with its two 6-bit fields.
    std::string mv(int table, int dx, int dy) const
    {
        auto it = mv_[table].find(std::make_pair(dx, dy));
        if (it != mv_[table].end()) {
            return it->second;
        }
        return mvEscape_[table] + sixBits(dx + 32) + sixBits(dy + 32);
    }
    std::string mvEscape(int table) const { return mvEscape_[table]; }

private:
    using Rows = std::vector<std::vector<std::string>>;

    V311Codes()
    {
        for (const auto& r : load("v311-cbp-intra.txt")) {
            cbpIntra_[std::stoi(r[1])] = r[0];
        }
        for (const auto& r : load("v311-cbp-inter.txt")) {
            cbpInter_[std::stoi(r[1])] = r[0];
        }
        for (const std::string tree : {"lum0", "lum1", "chrom0", "chrom1"}) {
            for (const auto& r : load("v311-dc-" + tree + ".txt")) {
                if (r[1] == "ESC") {
                    dcEscape_[tree] = r[0];
                } else {
                    dc_[tree][std::stoi(r[1])] = r[0];
                }
            }
        }
        for (const std::string set : {"intra-0", "intra-10", "intra-11", "inter-0", "inter-10", "inter-11"}) {
            for (const auto& r : load("v311-" + set + ".txt")) {
                if (r[1].compare(0, 4, "ESC_") == 0) {
                    coefEscape_[set][r[1]] = r[0];
                } else {
                    coef_[set][std::make_tuple(std::stoi(r[1]), std::stoi(r[2]), std::stoi(r[3]))] = r[0];
                }
            }
        }
        for (int t = 0; t < 2; ++t) {
            for (const auto& r : load("v311-mv" + std::to_string(t) + ".txt")) {
                if (r[1] == "ESC") {
                    mvEscape_[t] = r[0];
                } else {
                    mv_[t][std::make_pair(std::stoi(r[1]), std::stoi(r[2]))] = r[0];
                }
            }
        }
    }

    static Rows load(const std::string& name)
    {
        std::ifstream in(std::string(ZEMB_SOURCE_DIR) + "/src/codec/tables/" + name);
        EXPECT_TRUE(in.good()) << name;
        Rows rows;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            // Codes marked "# extra" lie outside the standard's tables; never written.
            if (line.find("# extra") != std::string::npos) {
                continue;
            }
            std::istringstream tokens(line.substr(0, line.find('#')));
            std::vector<std::string> row;
            std::string t;
            while (tokens >> t) {
                row.push_back(t);
            }
            if (!row.empty()) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    static std::string sixBits(int v)
    {
        std::string text;
        for (int bit = 5; bit >= 0; --bit) {
            text += ((v >> bit) & 1) ? '1' : '0';
        }
        return text;
    }

    static std::string at(const std::map<int, std::string>& m, int key, const std::string& what)
    {
        auto it = m.find(key);
        EXPECT_TRUE(it != m.end()) << what << " has no code for " << key;
        return it == m.end() ? std::string() : it->second;
    }

    std::map<int, std::string> cbpIntra_;
    std::map<int, std::string> cbpInter_;
    std::map<std::string, std::map<int, std::string>> dc_;
    std::map<std::string, std::string> dcEscape_;
    std::map<std::string, std::map<std::tuple<int, int, int>, std::string>> coef_;
    std::map<std::string, std::map<std::string, std::string>> coefEscape_;
    std::map<std::pair<int, int>, std::string> mv_[2];
    std::string mvEscape_[2];
};

// A coefficient event of a block: (last, run, signed level), written as an
// ordinary code or, with fixed set, as the fixed escape.
struct V311Event {
    int last;
    int run;
    int level;
    bool fixed = false;
};

// One 8x8 block as written: the DC difference and, for coded blocks, its events.
struct V311Block {
    int dc = 0;
    std::vector<V311Event> events;
};

// Builds pictures field by field; the table sets are those the header names.
class V311PictureWriter {
public:
    // Intra picture header. Selectors: 0, 10 or 11.
    V311PictureWriter& intraHeader(int quant, int slice = 23, int chromaSet = 0, int lumaSet = 0, int dcTable = 0)
    {
        type_ = 0;
        w_.put(0, 2).put(static_cast<uint32_t>(quant), 5).put(static_cast<uint32_t>(slice), 5);
        selector(chromaSet);
        selector(lumaSet);
        w_.put(static_cast<uint32_t>(dcTable), 1);
        chromaSet_ = chromaSet;
        lumaSet_ = lumaSet;
        dcTable_ = dcTable;
        return *this;
    }

    V311PictureWriter& predictedHeader(int quant, bool skipFlag = true, int set = 0, int dcTable = 0, int mvTable = 0)
    {
        type_ = 1;
        w_.put(1, 2).put(static_cast<uint32_t>(quant), 5).put(skipFlag ? 1 : 0, 1);
        selector(set);
        w_.put(static_cast<uint32_t>(dcTable), 1).put(static_cast<uint32_t>(mvTable), 1);
        chromaSet_ = lumaSet_ = interSet_ = set;
        dcTable_ = dcTable;
        mvTable_ = mvTable;
        return *this;
    }

    V311PictureWriter& skip() { w_.put(1, 1); return *this; }
    V311PictureWriter& notSkipped() { w_.put(0, 1); return *this; }

    // An intra macroblock of an intra picture: the pattern code value (before
    // prediction), the AC prediction flag and six blocks (events are written
    // for the blocks the decoded pattern codes).
    V311PictureWriter& intraMacroblock(int codeValue, bool acPred, const std::vector<V311Block>& blocks,
                                       int pattern)
    {
        w_.bits(V311Codes::get().cbpIntra(codeValue)).put(acPred ? 1 : 0, 1);
        intraBlocks(blocks, pattern);
        return *this;
    }

    // An intra macroblock of a predicted picture (pattern without prediction).
    V311PictureWriter& intraInP(int pattern, bool acPred, const std::vector<V311Block>& blocks)
    {
        w_.bits(V311Codes::get().cbpInter(64 + pattern)).put(acPred ? 1 : 0, 1);
        intraBlocks(blocks, pattern);
        return *this;
    }

    // An inter macroblock: pattern, vector difference and the coded blocks' events.
    V311PictureWriter& interMacroblock(int pattern, int dx, int dy, const std::vector<std::vector<V311Event>>& blocks)
    {
        w_.bits(V311Codes::get().cbpInter(pattern)).bits(V311Codes::get().mv(mvTable_, dx, dy));
        size_t next = 0;
        for (int i = 0; i < 6; ++i) {
            if ((pattern >> (5 - i)) & 1) {
                events(interName(), blocks.at(next++));
            }
        }
        return *this;
    }

    // The trailing bits of an intra picture with the rounding alternation flag.
    V311PictureWriter& intraTrailer(int alternation)
    {
        w_.put(25, 5).put(100, 11);
        if (alternation >= 0) {
            w_.put(static_cast<uint32_t>(alternation), 1);
        }
        return *this;
    }

    V311PictureWriter& bits(const std::string& text) { w_.bits(text); return *this; }
    BitWriter& writer() { return w_; }
    std::vector<uint8_t> data() const { return w_.data(); }

    // Events in a set's codes ("intra-0" ... "inter-11").
    void events(const std::string& set, const std::vector<V311Event>& list)
    {
        for (const V311Event& e : list) {
            if (e.fixed) {
                w_.bits(V311Codes::get().coefEscape(set, "ESC_FIXED"));
                w_.put(static_cast<uint32_t>(e.last), 1).put(static_cast<uint32_t>(e.run), 6);
                w_.put(static_cast<uint32_t>(e.level) & 0xFF, 8);
                continue;
            }
            w_.bits(V311Codes::get().coef(set, e.last, e.run, e.level < 0 ? -e.level : e.level));
            w_.put(e.level < 0 ? 1 : 0, 1);
        }
    }

    void dc(int block, int difference)
    {
        const std::string tree = std::string(block < 4 ? "lum" : "chrom") + std::to_string(dcTable_);
        const int magnitude = difference < 0 ? -difference : difference;
        if (magnitude >= 119) {
            w_.bits(V311Codes::get().dcEscape(tree)).put(static_cast<uint32_t>(magnitude), 8);
        } else {
            w_.bits(V311Codes::get().dc(tree, magnitude));
        }
        if (magnitude) {
            w_.put(difference < 0 ? 1 : 0, 1);
        }
    }

private:
    void selector(int set)
    {
        if (set == 0) {
            w_.put(0, 1);
        } else {
            w_.put(set == 10 ? 2 : 3, 2);
        }
    }

    static std::string setName(const char* kind, int set) { return std::string(kind) + "-" + std::to_string(set); }
    std::string interName() const { return setName("inter", interSet_); }

    void intraBlocks(const std::vector<V311Block>& blocks, int pattern)
    {
        for (int i = 0; i < 6; ++i) {
            const V311Block& b = blocks.at(static_cast<size_t>(i));
            dc(i, b.dc);
            if ((pattern >> (5 - i)) & 1) {
                // Intra chroma blocks read the inter codes.
                events(i < 4 ? setName("intra", lumaSet_) : setName("inter", chromaSet_), b.events);
            }
        }
    }

    BitWriter w_;
    int type_ = 0;
    int chromaSet_ = 0;
    int lumaSet_ = 0;
    int interSet_ = 0;
    int dcTable_ = 0;
    int mvTable_ = 0;
};

}  // namespace codec_test
