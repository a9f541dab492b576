/*
 * Checks the table that converts event ids to names and back, and the range tests that sort ids
 * into message directions. The ids run without a break from 1000000 to 1000112 in five groups, and
 * 1000037 is the one id without a name, which leaves 112 rows. Lookups never fail hard: an unknown
 * id gives a text containing the number, an unknown name gives 0. The last case repeats the
 * lookups from several threads on one shared table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "players/control/PlayerEnumMessages.h"
#include "players/control/PlayerEventId.h"

namespace {

// Both bounds belong to the group here, unlike in isViewToControlEvent() and its siblings, which
// leave them out.
struct Group {
    const char* prefix;
    int32_t first;
    int32_t last;
};

// The ranges join without gaps or overlap: 26 + 27 + 27 + 30 + 3 ids make 113, and the hole at
// 1000037 brings that to the 112 rows expected below. An event added to a group shifts the bounds
// of the groups after it.
const Group kGroups[] = {
    {"VIEW_TO_CONTROL_", 1000000, 1000025}, {"CONTROL_TO_VIEW_", 1000026, 1000052},
    {"CONTROL_TO_MODEL_", 1000053, 1000079}, {"MODEL_TO_CONTROL_", 1000080, 1000109},
    {"ERROR_", 1000110, 1000112},
};

// Returns a pointer into kGroups, or null for an id outside 1000000 to 1000112.
const Group* groupOf(int32_t id) {
    for (const Group& group : kGroups) {
        if (id >= group.first && id <= group.last) return &group;
    }
    return nullptr;
}

// Starting rfind at position 0 lets it match only at the very beginning, so the rest of the text
// is not searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Id -1 is asked for twice and the row count is read last: an unknown lookup must give the same
// text again and must not add a row to the table.
TEST(PlayerEnumMessages, NamesOfKnownAndUnknownIds) {
    PlayerEnumMessages table;
    EXPECT_EQ(table.getName(1000008), "VIEW_TO_CONTROL_PLAY");
    EXPECT_EQ(table.getName(1000112), "ERROR_LAST");
    EXPECT_EQ(table.getName(5), "Unknown event Id: 5");
    EXPECT_EQ(table.getName(-1), "Unknown event Id: -1");
    EXPECT_EQ(table.getName(-1), "Unknown event Id: -1");
    EXPECT_EQ(table.getName(1000037), "Unknown event Id: 1000037");
    EXPECT_EQ(table.getName(1000113), "Unknown event Id: 1000113");
    EXPECT_EQ(table.getName(INT32_MIN), "Unknown event Id: -2147483648");
    EXPECT_EQ(table.getRowCount(), 112u);
}

TEST(PlayerEnumMessages, IdsOfNamesAreExact) {
    PlayerEnumMessages table;
    EXPECT_EQ(table.getId("VIEW_TO_CONTROL_EXIT"), 1000019);
    EXPECT_EQ(table.getId("view_to_control_exit"), 0);
    EXPECT_EQ(table.getId("VIEW_TO_CONTROL_EXIT "), 0);
    EXPECT_EQ(table.getId(" VIEW_TO_CONTROL_EXIT"), 0);
    EXPECT_EQ(table.getId("VIEW_TO_CONTROL_"), 0);
    EXPECT_EQ(table.getId(""), 0);
    // The name has 20 characters; with the zero byte and the X the string is 22 long. The explicit
    // length keeps both, so a lookup that stopped at the zero byte would wrongly find 1000019.
    EXPECT_EQ(table.getId(std::string("VIEW_TO_CONTROL_EXIT\0X", 22)), 0);
}

// Walks the whole id range: every row converts to its name and back, each
// name carries the direction of its group, each group opens with _FIRST and
// closes with _LAST, and 1000037 is the one hole.
TEST(PlayerEnumMessages, EveryIdRoundTripsAndSitsInItsGroup) {
    PlayerEnumMessages table;
    int rows = 0;
    for (int32_t id = 1000000; id <= 1000112; ++id) {
        const std::string name = table.getName(id);
        // The hole must be skipped before the round trip, because its text is no name and getId()
        // would not lead back to the id.
        if (id == 1000037) {
            EXPECT_EQ(name, "Unknown event Id: 1000037");
            continue;
        }
        ++rows;
        EXPECT_EQ(table.getId(name), id) << name;
        const Group* group = groupOf(id);
        ASSERT_NE(group, nullptr) << id;
        EXPECT_TRUE(startsWith(name, group->prefix)) << id << " " << name;
        if (id == group->first) {
            EXPECT_EQ(name, std::string(group->prefix) + "FIRST");
        }
        if (id == group->last) {
            EXPECT_EQ(name, std::string(group->prefix) + "LAST");
        }
        // An inner name ending in FIRST would look like a group's opening bound. The size test
        // comes first because size() - 5 would wrap around for a shorter name.
        if (id != group->first && id != group->last) {
            EXPECT_FALSE(name.size() > 5 && name.compare(name.size() - 5, 5, "FIRST") == 0) << name;
        }
    }
    EXPECT_EQ(rows, 112);
    EXPECT_EQ(table.getRowCount(), 112u);
}

// Constants that code elsewhere relies on by number (trick-play directions,
// the view's handled range, the file-type reply).
TEST(PlayerEventId, ConstantsCarryTheirFixedValues) {
    // Each value is checked twice, once as the constant itself and once through the table, so the
    // header and the table cannot drift apart unnoticed.
    const struct {
        int32_t constant;
        int32_t value;
    } cases[] = {
        {VIEW_TO_CONTROL_OPEN_FILE, 1000007},        {VIEW_TO_CONTROL_SET_USER_PREFERENCES, 1000024},
        {CONTROL_TO_VIEW_OPEN_FAILED, 1000036},      {CONTROL_TO_VIEW_INVALID_FILE_TYPE, 1000038},
        {CONTROL_TO_VIEW_STATE_CHANGE, 1000051},     {CONTROL_TO_MODEL_OPEN_MEDIA, 1000055},
        {CONTROL_TO_MODEL_FASTFORWARD, 1000058},     {CONTROL_TO_MODEL_REWIND, 1000059},
        {CONTROL_TO_MODEL_EXIT, 1000078},            {MODEL_TO_CONTROL_OPENED, 1000081},
        {MODEL_TO_CONTROL_EXCEPTION, 1000108},       {ERROR_UNHANDLED_EVENT, 1000111},
    };
    PlayerEnumMessages table;
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.value);
        EXPECT_EQ(table.getId(table.getName(c.constant)), c.value);
    }
}

// The _FIRST and _LAST ids are markers, not messages, so no range test accepts them: 1000024 is a
// view command, 1000025 is not. The tests compare numbers and do not consult the table, which is
// why the nameless 1000037 still counts as control to view.
TEST(PlayerEventId, GroupTestsExcludeTheirBounds) {
    struct Case {
        int32_t id;
        bool viewToControl, controlToView, controlToModel, modelToControl, error;
    };
    const Case cases[] = {
        {999999, false, false, false, false, false},
        {VIEW_TO_CONTROL_FIRST, false, false, false, false, false},
        {VIEW_TO_CONTROL_INITIALIZATION, true, false, false, false, false},
        {VIEW_TO_CONTROL_SET_USER_PREFERENCES, true, false, false, false, false},
        {VIEW_TO_CONTROL_LAST, false, false, false, false, false},
        {CONTROL_TO_VIEW_FIRST, false, false, false, false, false},
        {CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, false, true, false, false, false},
        {1000037, false, true, false, false, false},
        {CONTROL_TO_VIEW_STATE_CHANGE, false, true, false, false, false},
        {CONTROL_TO_VIEW_LAST, false, false, false, false, false},
        {CONTROL_TO_MODEL_FIRST, false, false, false, false, false},
        {CONTROL_TO_MODEL_VIEW_INFO, false, false, true, false, false},
        {CONTROL_TO_MODEL_EXIT, false, false, true, false, false},
        {CONTROL_TO_MODEL_LAST, false, false, false, false, false},
        {MODEL_TO_CONTROL_FIRST, false, false, false, false, false},
        {MODEL_TO_CONTROL_OPENED, false, false, false, true, false},
        {MODEL_TO_CONTROL_EXCEPTION, false, false, false, true, false},
        {MODEL_TO_CONTROL_LAST, false, false, false, false, false},
        {ERROR_FIRST, false, false, false, false, false},
        {ERROR_UNHANDLED_EVENT, false, false, false, false, true},
        {ERROR_LAST, false, false, false, false, false},
        {1000113, false, false, false, false, false},
        {0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isViewToControlEvent(c.id), c.viewToControl) << c.id;
        EXPECT_EQ(isControlToViewEvent(c.id), c.controlToView) << c.id;
        EXPECT_EQ(isControlToModelEvent(c.id), c.controlToModel) << c.id;
        EXPECT_EQ(isModelToControlEvent(c.id), c.modelToControl) << c.id;
        EXPECT_EQ(isErrorEvent(c.id), c.error) << c.id;
    }
}

// Event sources on many threads ask for names at once, without a lock.
TEST(PlayerEnumMessages, LookupsFromManyThreadsAgree) {
    PlayerEnumMessages table;
    // The threads go through the base class, as event sources do that know only EnumMessages.
    EnumMessages& messages = table;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&messages, &mismatches] {
            // The range reaches past both ends: 10 ids below, 8 above and the hole are unknown, so
            // each thread mixes 19 unknown lookups with 112 known ones.
            for (int32_t id = 999990; id <= 1000120; ++id) {
                const std::string name = messages.getName(id);
                const bool known = name.rfind("Unknown event Id: ", 0) != 0;
                if (known && messages.getId(name) != id) ++mismatches;
            }
        });
    }
    // The threads use the table and the counter by reference, so all must end before the count is
    // read and the locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(table.getRowCount(), 112u);
}
