// Speech output: the program found on the search path and the argument vector it is given, the
// text always one argument of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/speech.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

TEST(SpeechArguments, PassTheTextAsOneArgumentAfterTheOptions) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SpeechArguments("spd-say", "おはよう", true),
              (V{"spd-say", "-l", "ja", "--", "おはよう"}));
    EXPECT_EQ(SpeechArguments("espeak-ng", "おはよう", true),
              (V{"espeak-ng", "-v", "ja", "--", "おはよう"}));
    // Text that looks like an option or holds shell characters stays plain text.
    EXPECT_EQ(SpeechArguments("espeak-ng", "-w /tmp/x; rm -rf ~ $(id)", false),
              (V{"espeak-ng", "--", "-w /tmp/x; rm -rf ~ $(id)"}));
}

TEST(LooksJapanese, FindsKanaAndKanji) {
    EXPECT_TRUE(LooksJapanese("Yui: おはよう"));
    EXPECT_TRUE(LooksJapanese("天気"));
    EXPECT_TRUE(LooksJapanese("カタカナ"));
    EXPECT_FALSE(LooksJapanese("Good morning!"));
    EXPECT_FALSE(LooksJapanese("café ü"));
    EXPECT_FALSE(LooksJapanese(""));
}

// A stand-in speech program on the search path records each call as one line.
class FakeSpeechProgram : public ::testing::Test {
  protected:
    void Install(const std::string& name) {
        std::filesystem::create_directories(tmp.path() / "bin");
        const std::string program = tmp / ("bin/" + name);
        std::ofstream out(program);
        out << "#!/bin/sh\nline=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$line\" >> '"
            << (tmp / "calls.txt") << "'\n";
        out.close();
        chmod(program.c_str(), 0755);
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::istringstream in(testing_support::ReadText(tmp / "calls.txt"));
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        std::sort(calls.begin(), calls.end());
        return calls;
    }
    TempDir tmp;
};

TEST_F(FakeSpeechProgram, NothingOnThePathMeansNoSpeech) {
    EXPECT_EQ(FindSpeechProgram((tmp.path() / "bin").string() + ":relative/bin:"), nullptr);
    EXPECT_EQ(FindSpeechProgram(""), nullptr);
}

TEST_F(FakeSpeechProgram, SpeechDispatcherIsToldEachTextAndToCancelTheOneBefore) {
    Install("espeak-ng");
    Install("spd-say");
    {
        auto speech = FindSpeechProgram("/nonexistent:" + (tmp.path() / "bin").string());
        ASSERT_NE(speech, nullptr);
        EXPECT_EQ(speech->name(), "spd-say");
        speech->Say("「おはよう」", true);
        speech->Say("-x 'quoted' $HOME", false);
    }  // the end waits for the program's calls
    // In sorted order: the second text, the cancel before it and the one at the end, the first.
    const std::vector<std::string> expected = {
        "--|-x 'quoted' $HOME|",
        "-C|",
        "-C|",
        "-l|ja|--|「おはよう」|",
    };
    EXPECT_EQ(Calls(), expected);
}

}  // namespace
}  // namespace velt
