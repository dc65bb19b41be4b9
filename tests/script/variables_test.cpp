/*
 * Checks the script variable store only through its public calls: the assignment rule of each
 * bank, how flag bits are packed, literal numbers and random draws taken from reference codes,
 * errors for codes out of range, seeded random sequences, what a new game clears and keeps, and
 * the read and seen bit tables. Each test builds its own store, so no state carries from one case
 * to the next. Store seeds it with 1234 and collects every message sent to its error sink.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/records.h"

namespace velt {
namespace {

// The error sink captures this, so errors only receives messages while this Store stays at the
// address it was built at; tests therefore build each Store in place.
struct Store {
    Store() : vars(std::make_unique<VariableStore>(1234)) {
        vars->SetErrorSink([this](std::string_view m) { errors.emplace_back(m); });
    }
    std::unique_ptr<VariableStore> vars;
    std::vector<std::string> errors;
};

// Writes a value and reads it back through the same reference code.
TEST(VariablesTest, AssignmentRulesOfEachBank) {
    // before is written first so that a zero assignment is shown against a flag that is already
    // set: F clears on zero, E stays set.
    struct Case {
        const char* name;
        uint16_t code;
        int32_t before;  // written first
        int32_t value;
        int32_t read;
    };
    // Worked number: 300000 is 0x493E0, whose low 16 bits 0x93E0 (37856) read back signed as 37856
    // - 65536 = -27680; L keeps 65535 as 0xFFFF, which reads back as -1.
    const Case cases[] = {
        {"V keeps the low 16 bits", kRefV + 1, 0, 300000, -27680},
        {"V is signed", kRefV + 9999, 0, -5, -5},
        {"B is read-only", kRefB + 5, 0, 7, 0},
        {"F non-zero sets", kRefF + 9, 0, 42, 1},
        {"F zero clears", kRefF + 9, 1, 0, 0},
        {"E non-zero sets", kRefE + 999, 0, -1, 1},
        {"E zero leaves set", kRefE + 3, 1, 0, 1},
        {"D stores 32 bits", kRefD + 1, 0, 300000, 300000},
        {"R stores 32 bits", kRefR + 999, 0, -300000, -300000},
        {"S stores 32 bits", kRefS + 15, 0, 123456, 123456},
        {"L keeps the low 16 bits", kRefL + 999, 0, 65535, -1},
        {"G stores 32 bits", kRefG + 99, 0, 70000, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.vars->WriteVariable(c.code, c.before);
        s.vars->WriteVariable(c.code, c.value);
        EXPECT_EQ(s.vars->ReadVariable(c.code), c.read);
        // No case reports an error, not even the write to the read-only B bank, which is dropped
        // without a message.
        EXPECT_TRUE(s.errors.empty());
    }
}

TEST(VariablesTest, FlagBitsArePackedLeastSignificantFirst) {
    Store s;
    // F9 is bit 1 of byte 1 (9 = 8 x 1 + 1), giving 0x02; E16 is bit 0 of byte 2.
    s.vars->WriteVariable(kRefF + 9, 1);
    s.vars->WriteVariable(kRefE + 16, 1);
    EXPECT_EQ(s.vars->banks().f[1], 0x02);
    EXPECT_EQ(s.vars->banks().e[2], 0x01);
    EXPECT_TRUE(s.vars->TestF(9));
    EXPECT_FALSE(s.vars->TestF(8));
    s.vars->SetE(16, false);  // direct clear works even though assignment cannot clear E
    EXPECT_FALSE(s.vars->TestE(16));
    s.vars->SetF(10000, true);  // outside the bank: ignored
    EXPECT_FALSE(s.vars->TestF(10000));
}

// A stored 200 reads back as 200, not as the signed byte -56.
TEST(VariablesTest, BankBIsReadWithoutSign) {
    Store s;
    s.vars->banks().b[29999] = 200;
    EXPECT_EQ(s.vars->ReadVariable(kRefB + 29999), 200);
}

TEST(VariablesTest, NumbersRandomsAndOutOfRangeCodes) {
    Store s;
    // ReadValue turns kNumberRefBase + n into the literal n, and kNoValueRef into -1.
    EXPECT_EQ(s.vars->ReadValue(kNumberRefBase + 6), 6);
    EXPECT_EQ(s.vars->ReadValue(kNumberRefBase + 9999), 9999);
    EXPECT_EQ(s.vars->ReadValue(kNoValueRef), -1);
    EXPECT_EQ(s.vars->ReadVariable(kNumberRefBase), 0);  // Q0: no range to draw from
    EXPECT_TRUE(s.errors.empty());

    std::set<int32_t> seen;
    // Two hundred draws of Q6 all fall in [0, 6) and between them hit all six values.
    for (int i = 0; i < 200; ++i) {
        int32_t q = s.vars->ReadVariable(kRefQ + 6);
        ASSERT_GE(q, 0);
        ASSERT_LT(q, 6);
        seen.insert(q);
    }
    EXPECT_EQ(seen.size(), 6u);

    // Q1900 (57000) and everything above reads as out of range; writes to numbers are refused.
    EXPECT_EQ(s.vars->ReadVariable(57000), 0);
    EXPECT_EQ(s.vars->ReadVariable(0xFFFF), 0);
    EXPECT_EQ(s.vars->ReadValue(65100), 0);
    s.vars->WriteVariable(kNumberRefBase + 6, 1);
    s.vars->WriteVariable(kRefQ + 6, 1);
    // Five messages: three out-of-range reads (57000, 0xFFFF, 65100) and two refused writes, one
    // to a literal number and one to a random code.
    EXPECT_EQ(s.errors, std::vector<std::string>(5, std::string(kVariableRangeError)));
}

TEST(VariablesTest, SameSeedGivesSameRandomSequence) {
    // Equal seeds must give equal sequences and a different seed a different one, so random draws
    // stay reproducible from the seed alone.
    VariableStore a(99), b(99), c(100);
    std::vector<int32_t> sa, sb, sc;
    for (int i = 0; i < 16; ++i) {
        sa.push_back(a.ReadVariable(kRefQ + 1000));
        sb.push_back(b.ReadVariable(kRefQ + 1000));
        sc.push_back(c.ReadVariable(kRefQ + 1000));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
}

TEST(VariablesTest, NewGameKeepsThePersistentState) {
    Store s;
    VariableStore& v = *s.vars;
    for (uint16_t code :
         {uint16_t(kRefV + 1), uint16_t(kRefF + 1), uint16_t(kRefE + 1), uint16_t(kRefD + 1),
          uint16_t(kRefR + 1), uint16_t(kRefS + 1), uint16_t(kRefL + 1), uint16_t(kRefG + 1)}) {
        v.WriteVariable(code, 1);
    }
    v.banks().b[19999] = 1;
    v.banks().b[20000] = 1;
    v.SetReadFlag(524287);
    v.SetSeenFlag(20479);
    // The clear empties V, F, D, R, S, L and b[19999], but keeps E, G, b[20000] and the read and
    // seen tables, as the checks below show.
    v.ClearForNewGame();
    EXPECT_EQ(v.ReadVariable(kRefV + 1), 0);
    EXPECT_EQ(v.ReadVariable(kRefF + 1), 0);
    EXPECT_EQ(v.ReadVariable(kRefD + 1), 0);
    EXPECT_EQ(v.ReadVariable(kRefR + 1), 0);
    EXPECT_EQ(v.S(1), 0);
    EXPECT_EQ(v.ReadVariable(kRefL + 1), 0);
    EXPECT_EQ(v.banks().b[19999], 0);
    EXPECT_EQ(v.ReadVariable(kRefE + 1), 1);
    EXPECT_EQ(v.G(1), 1);
    EXPECT_EQ(v.banks().b[20000], 1);
    EXPECT_TRUE(v.IsRead(524287));
    EXPECT_TRUE(v.IsSeen(20479));
}

TEST(VariablesTest, ReadAndSeenTables) {
    Store s;
    VariableStore& v = *s.vars;
    // Read flag 9 lands in byte 1 as 0x02, the same packing as the F bank.
    v.SetReadFlag(9);
    EXPECT_EQ(v.read_table()[1], 0x02);
    EXPECT_TRUE(v.IsRead(9));
    v.ClearReadFlag(9);
    EXPECT_FALSE(v.IsRead(9));
    v.SetSeenFlag(16384);  // the continuation of the seen bits after the first 2048 bytes
    EXPECT_EQ(v.seen_table()[2048], 0x01);
    // Numbers past the tables are ignored, never written.
    v.SetReadFlag(524288);
    v.SetSeenFlag(20480);
    EXPECT_FALSE(v.IsRead(524288));
    EXPECT_FALSE(v.IsSeen(20480));
}

}  // namespace
}  // namespace velt
