// The bulk flag writes of FLAGSET, FLAGSET2 and READFLAG.
#include "commands/flag_banks.h"

#include <gtest/gtest.h>

#include <functional>

#include "script/variables.h"

namespace velt {
namespace {

// Each case writes through run and then reads through check. The checks show that FlagSetRange and
// FlagSetList take the bank number as their second argument: 0 for E, 1 for F, 2 for V and 3 for
// S. Ranges include both ends, as the 4..6 case shows.
TEST(FlagBanks, FlagSetRangeAndList) {
    struct Case {
        const char* name;
        std::function<void(VariableStore&)> run;
        std::function<bool(VariableStore&)> check;
    } cases[] = {
        {"V with 0 stores nothing",
         [](VariableStore& v) {
             v.banks().v[5] = 9;
             FlagSetRange(v, 2, 4, 6, 0);
         },
         [](VariableStore& v) { return v.banks().v[5] == 9; }},
        {"V range stores the value", [](VariableStore& v) { FlagSetRange(v, 2, 4, 6, 3); },
         [](VariableStore& v) {
             return v.banks().v[3] == 0 && v.banks().v[4] == 3 && v.banks().v[6] == 3 &&
                    v.banks().v[7] == 0;
         }},
        {"F range clears with 0",
         [](VariableStore& v) {
             v.SetF(8, true);
             FlagSetRange(v, 1, 8, 8, 0);
         },
         [](VariableStore& v) { return !v.TestF(8); }},
        {"E past the bank is ignored", [](VariableStore& v) { FlagSetRange(v, 0, 998, 20000, 1); },
         [](VariableStore& v) { return v.TestE(998) && v.TestE(999); }},
        {"S past the bank and negatives ignored",
         [](VariableStore& v) { FlagSetRange(v, 3, -5, 1200, 7); },
         [](VariableStore& v) { return v.S(0) == 7 && v.S(999) == 7; }},
        {"reversed range does nothing", [](VariableStore& v) { FlagSetRange(v, 2, 6, 4, 3); },
         [](VariableStore& v) { return v.banks().v[5] == 0; }},
        {"list stores 0 and writes exactly its values",
         [](VariableStore& v) {
             for (int i = 0; i < 6; ++i) v.SetS(10 + i, 5);
             const int16_t values[] = {1, 0, -2};
             // Values go to consecutive indexes from 11, so 11, 12 and 13 become 1, 0 and -2.
             // Unlike a range on V, a 0 in the list is stored, and neighbours 10 and 14 keep their
             // 5.
             FlagSetList(v, 3, 11, values);
         },
         [](VariableStore& v) {
             return v.S(10) == 5 && v.S(11) == 1 && v.S(12) == 0 && v.S(13) == -2 && v.S(14) == 5;
         }},
        {"list past the end of V stops at the bank",
         [](VariableStore& v) {
             const int16_t values[] = {4, 4, 4};
             // Only 9998 and 9999 are written; the third value falls past the bank and is dropped.
             FlagSetList(v, 2, 9998, values);
         },
         [](VariableStore& v) { return v.banks().v[9998] == 4 && v.banks().v[9999] == 4; }},
        {"list on E sets and clears",
         [](VariableStore& v) {
             v.SetE(2, true);
             const int16_t values[] = {1, 0};
             // A list on a bit bank sets the flag for a nonzero value and clears it for 0.
             FlagSetList(v, 0, 1, values);
         },
         [](VariableStore& v) { return v.TestE(1) && !v.TestE(2); }},
        {"read flags past the table are ignored",
         [](VariableStore& v) { ReadFlagRange(v, true, 524286, int64_t{1} << 40); },
         [](VariableStore& v) { return v.IsRead(524286) && v.IsRead(524287); }},
        {"read flags cleared",
         [](VariableStore& v) {
             ReadFlagRange(v, true, 0, 20);
             // Clearing 5..6 includes both ends and leaves 4 and 7 set.
             ReadFlagRange(v, false, 5, 6);
         },
         [](VariableStore& v) {
             return v.IsRead(4) && !v.IsRead(5) && !v.IsRead(6) && v.IsRead(7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps one case's writes from reaching another.
        VariableStore vars{1};
        c.run(vars);
        EXPECT_TRUE(c.check(vars));
    }
}

}  // namespace
}  // namespace velt
