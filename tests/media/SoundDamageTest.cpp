// The account of damage met in a movie's sound: the same damage met again
// after a seek back is told once, and a movie damaged all over names a few
// places and counts the rest.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "players/media/SoundDamage.h"

namespace {

TEST(SoundDamageTest, TellsEachStretchAndPlaceOnce) {
    const struct {
        const char* what;
        std::function<void(SoundDamage&)> met;
        std::string told;
    } cases[] = {
        {"nothing", [](SoundDamage&) {}, ""},
        {"one stretch", [](SoundDamage& d) { d.addSilence(1200.0, 1360.0); },
         "its sound is damaged: 0.16 s of it (1.20-1.36 s) plays as silence"},
        // A seek back into the stretch meets its end again.
        {"a stretch met again from a seek into it",
         [](SoundDamage& d) {
             d.addSilence(1200.0, 1360.0);
             d.addSilence(1300.0, 1360.0);
         },
         "its sound is damaged: 0.16 s of it (1.20-1.36 s) plays as silence"},
        {"two stretches and two places",
         [](SoundDamage& d) {
             d.addLeftOut(5100.0);
             d.addSilence(3000.0, 3100.0);
             d.addSilence(1200.0, 1360.0);
             d.addLeftOut(5110.0);
             d.addLeftOut(700.0);
         },
         "its sound is damaged: 0.26 s of it (1.20-1.36 s and 3.00-3.10 s) plays as silence, and damaged "
         "pieces of it at 0.70 s and 5.10 s are left out"},
        {"five stretches",
         [](SoundDamage& d) {
             for (int i = 0; i < 5; ++i) d.addSilence(i * 1000.0, i * 1000.0 + 100.0);
         },
         "its sound is damaged: 0.50 s of it (0.00-0.10 s, 1.00-1.10 s, 2.00-2.10 s and 2 more) plays as silence"},
        {"more places than are kept",
         [](SoundDamage& d) {
             for (size_t i = 0; i < SoundDamage::mostKept + 5; ++i) d.addLeftOut(i * 100.0);
         },
         "its sound is damaged: damaged pieces of it at 0.00 s, 0.10 s, 0.20 s and " +
             std::to_string(SoundDamage::mostKept + 2) + " more are left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoundDamage damage;
        c.met(damage);
        EXPECT_EQ(damage.describe(), c.told);
        EXPECT_EQ(damage.empty(), c.told.empty());
        damage.clear();
        EXPECT_EQ(damage.describe(), "");
    }
}

}  // namespace
