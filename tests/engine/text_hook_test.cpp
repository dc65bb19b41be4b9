// The text hook: a page's text as the player reads it, and the file or pipe its lines go to
// without ever holding the game.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "engine/text_hook.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

std::vector<std::string> Sjis(const std::vector<std::string>& utf8Lines) {
    std::vector<std::string> out;
    for (const std::string& line : utf8Lines) out.push_back(FromUtf8(line).value_or("?"));
    return out;
}

TEST(HookedPageText, ShowsThePageAsItReadsWithRubyKeptOrDropped) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* withRuby;
        const char* withoutRuby;
    } cases[] = {
        {"ruby over a run of kanji, tags gone",
         {"「今日はとても[~てんき]天気がいいね。[W 300]窓の外を見て！」"},
         "「今日はとても天気(てんき)がいいね。窓の外を見て！」",
         "「今日はとても天気がいいね。窓の外を見て！」"},
        {"ruby over one kanji before kana, two in a line",
         {"ドアを[~たた]叩く[~おと]音がした。"},
         "ドアを叩(たた)く音(おと)がした。",
         "ドアを叩く音がした。"},
        {"ruby before kana covers the next character",
         {"[~ほし]☆がきれい"},
         "☆(ほし)がきれい",
         "☆がきれい"},
        {"colour, speed, voice and effect tags and layout breaks",
         {"[C F96]ケン[C FFF]くん、[cv KEN01]おはよう！\\n[S 40]ゆっくり[E 3]話そう[E 0]"},
         "ケンくん、おはよう！ゆっくり話そう",
         "ケンくん、おはよう！ゆっくり話そう"},
        {"Latin lines keep a space, Japanese lines run on",
         {"Good morning!", "It is a day.", "「はい」", "「いいえ」"},
         "Good morning! It is a day.「はい」「いいえ」",
         "Good morning! It is a day.「はい」「いいえ」"},
        {"an unclosed bracket is text", {"[~あ"}, "[~あ", "[~あ"},
        {"empty lines and tags only", {"", "[W 100]"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HookedPageText(Sjis(c.lines), RubyStyle::kParentheses), c.withRuby);
        EXPECT_EQ(HookedPageText(Sjis(c.lines), RubyStyle::kDropped), c.withoutRuby);
    }
}

TEST(HookLine, IsSpeakerTabTextOnOneLine) {
    EXPECT_EQ(HookLine("ユイ", "「おはよう」"), "ユイ\t「おはよう」\n");
    EXPECT_EQ(HookLine("", "narration"), "\tnarration\n");
    EXPECT_EQ(HookLine("a\tb", "one\ntwo\r"), "a b\tone two \n");
}

TEST(TextHookFile, AppendsToAFile) {
    TempDir tmp;
    TextHookFile file;
    std::string error;
    ASSERT_TRUE(file.Open(tmp / "hook.txt", &error)) << error;
    EXPECT_TRUE(file.Write("a\tone\n"));
    EXPECT_TRUE(file.Write("\ttwo\n"));
    EXPECT_EQ(testing_support::ReadText(tmp / "hook.txt"), "a\tone\n\ttwo\n");

    TextHookFile missing;
    EXPECT_FALSE(missing.Open(tmp / "no/such/folder/hook.txt", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(missing.Write("x\n"));
}

// A named pipe: without a reader the lines are dropped at once; a reader that comes gets whole
// lines; a reader that goes away costs a dropped line, not the program (SIGPIPE is held back).
TEST(TextHookFile, NeverWaitsForAPipeReader) {
    TempDir tmp;
    const std::string fifo = tmp / "hook.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TextHookFile hook;
    std::string error;
    ASSERT_TRUE(hook.Open(fifo, &error)) << error;
    EXPECT_FALSE(hook.Write("\tnobody reads this\n"));

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(hook.Write("ユイ\tfirst\n"));
    EXPECT_TRUE(hook.Write("\tsecond\n"));
    char buffer[256] = {};
    const ssize_t n = read(reader, buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "ユイ\tfirst\n\tsecond\n");

    // A line longer than the pipe takes in one piece is left out rather than torn.
    EXPECT_FALSE(hook.Write(std::string(PIPE_BUF + 10, 'x') + "\n"));
    close(reader);
    EXPECT_FALSE(hook.Write("\tthe reader is gone\n"));
    EXPECT_FALSE(hook.Write("\tstill gone\n"));
    // A new reader gets the lines written after it came.
    const int again = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(hook.Write("\tback\n"));
    const ssize_t m = read(again, buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, m > 0 ? static_cast<size_t>(m) : 0), "\tback\n");
    close(again);
}

}  // namespace
}  // namespace velt
