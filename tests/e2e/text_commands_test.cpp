// The read-text check of message and speaker records: the colour of the text, S809, the read
// flag and fast-forward by the skip setting G65.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/text_commands.h"
#include "platform/headless_media.h"

namespace velt {
namespace {

// Text colours the test stores in S30 and S31; ReadTextCheck is expected to return them without
// the FF alpha byte they are stored with.
constexpr uint32_t kNormal = 0xFFFFFF, kRead = 0xC0C0C0;

TEST(ReadTextCheck, ColourFlagsAndFastForwardBySetting) {
    // Inputs first (base, read flag set before, G54, held Ctrl, G65, skip mode, second skip flag),
    // then the expected results: colour, S809, skip mode after and read flag after.
    struct Case {
        const char* what;
        int32_t base;
        bool readBefore, markRead, ctrl;
        int skipSetting, skip, second;
        uint32_t colour;
        int s809, skipAfter;
        bool flagAfter;
    };
    // For example, "read, setting 1" starts read with G65 = 1 and the second skip flag set, and
    // expects skip mode to go from 0 to 1 and S809 to become 1.
    const Case cases[] = {
        {"unread, read-only skipping stops fast-forward", 100, false, true, false, 0, 1, 0, kNormal,
         0, 0, true},
        {"unread, skipping of everything keeps it", 100, false, true, false, 2, 1, 0, kNormal, 0, 1,
         true},
        {"read, marked in the read colour", 100, true, true, false, 0, 0, 0, kRead, 1, 0, true},
        {"read, not marked without G54", 100, true, false, false, 0, 0, 0, kNormal, 1, 0, true},
        {"read, setting 1 takes the second skip flag", 100, true, false, false, 1, 0, 1, kNormal, 1,
         1, true},
        {"held Ctrl marks the line read but not S809", 100, false, false, true, 0, 1, 0, kNormal, 0,
         1, true},
        {"a script without read flags counts as read", -1, false, true, false, 0, 1, 0, kNormal, 1,
         1, false},
        {"numbers past the table are neither read nor stored", 600000, false, true, false, 2, 0, 0,
         kNormal, 0, 0, false},
    };
    // A fresh engine for each case, so flags, S809 and skip mode never carry over from the case
    // before.
    for (const Case& c : cases) {
        HeadlessMedia media;
        Engine engine(media, InstallationSettings{});
        VariableStore& vars = engine.vars();
        vars.SetS(30, static_cast<int32_t>(0xFF000000u | kNormal));
        vars.SetS(31, static_cast<int32_t>(0xFF000000u | kRead));
        vars.SetG(54, c.markRead);
        vars.SetG(65, c.skipSetting);
        const uint16_t line = 7;
        // The read flag number is base plus line, e.g. 100 + 7 = 107.
        const uint32_t n = static_cast<uint32_t>(c.base + line);
        if (c.readBefore) vars.SetReadFlag(n);
        GameState& s = engine.state();
        s.skipMode = c.skip;
        s.secondSkipFlag = c.second;
        s.ctrlSkip = c.ctrl;
        EXPECT_EQ(ReadTextCheck(engine, c.base, line), c.colour) << c.what;
        EXPECT_EQ(vars.S(809), c.s809) << c.what;
        EXPECT_EQ(s.skipMode, c.skipAfter) << c.what;
        // A negative base has no flag of its own, so only colour, S809 and skip mode are compared.
        if (c.base >= 0) {
            EXPECT_EQ(vars.IsRead(n), c.flagAfter) << c.what;
        }
    }
}

}  // namespace
}  // namespace velt
