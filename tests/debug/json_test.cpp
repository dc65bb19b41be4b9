// The debug adapter's JSON reader and writer, its message framing and the console's line
// splitting: what editors send must be read exactly, and what is malformed or hostile refused.
#include "debug/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debug_input.h"

namespace velt {
namespace {

TEST(Json, ReadsWhatEditorsSendAndWritesItBack) {
    // This request has nested objects, an array of objects, a literal false, a null member and an
    // exponent number; the Dump check below relies on this exact member order.
    const std::string text =
        R"({"seq":3,"type":"request","command":"setBreakpoints","arguments":{"source":)"
        R"({"path":"/g/scripts/_start.S"},"breakpoints":[{"line":5},{"line":12}],)"
        R"("lines":[5,12],"sourceModified":false,"x":null,"f":-1.25e2}})";
    std::string error;
    const auto json = ParseJson(text, &error);
    ASSERT_TRUE(json) << error;
    EXPECT_EQ((*json)["seq"].AsInt(), 3);
    EXPECT_EQ((*json)["command"].AsString(), "setBreakpoints");
    const Json& args = (*json)["arguments"];
    EXPECT_EQ(args["source"]["path"].AsString(), "/g/scripts/_start.S");
    ASSERT_EQ(args["breakpoints"].items().size(), 2u);
    EXPECT_EQ(args["breakpoints"].items()[1]["line"].AsInt(), 12);
    // The default true is passed so that the stored false can be seen to win over it.
    EXPECT_FALSE(args["sourceModified"].AsBool(true));
    EXPECT_TRUE(args["x"].IsNull());
    EXPECT_TRUE(args.Has("x"));
    EXPECT_EQ(args["f"].AsNumber(), -125.0);
    // -1.25e2 is exactly -125, so AsInt accepts it even though it was written with a fraction and
    // an exponent.
    EXPECT_EQ(args["f"].AsInt(), -125);
    EXPECT_EQ(ParseJson("0.5")->AsInt(7), 7) << "a fraction is no whole number";
    EXPECT_EQ(ParseJson("1e300")->AsInt(7), 7) << "too large to be exact";
    EXPECT_EQ(ParseJson("0.5")->Dump(), "0.5");
    // Indexing a missing member, even twice over, gives a null value instead of failing.
    EXPECT_TRUE(args["missing"]["deeper"].IsNull());
    // Written back in member order, numbers whole where they are whole.
    EXPECT_EQ(json->Dump(), text.substr(0, text.find("-1.25e2")) + "-125}}");
}

TEST(Json, StringsKeepEveryCharacter) {
    const struct {
        const char* json;
        std::string text;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\n\t\r\b\f")", "\n\t\r\b\f"},
        {R"("\u00e9\u3042")", "\xC3\xA9\xE3\x81\x82"},             // é あ
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},                 // a surrogate pair
        {"\"\xE3\x81\x82 raw UTF-8\"", "\xE3\x81\x82 raw UTF-8"},  // passed as it is
    };
    for (const auto& c : cases) {
        const auto json = ParseJson(c.json);
        ASSERT_TRUE(json) << c.json;
        EXPECT_EQ(json->AsString(), c.text) << c.json;
        // JsonQuote must give text that ParseJson reads back to the very same bytes.
        EXPECT_EQ(ParseJson(JsonQuote(c.text))->AsString(), c.text) << c.json;
    }
    EXPECT_EQ(JsonQuote(std::string("a\x01z", 3)), "\"a\\u0001z\"");
}

TEST(Json, RefusesMalformedText) {
    // Each entry breaks one rule: truncation, a trailing comma, a missing colon or comma, a
    // leading zero, an unfinished number, a partial literal, a bad escape, a lone surrogate half,
    // trailing text, single quotes, or a raw newline.
    const char* bad[] = {
        "",          "{",           "[1,]",        "{\"a\" 1}", "{\"a\":1,}", "01",       "1.",
        "-",         "1e",          ".5",          "tru",       "nul",        "\"abc",    "\"\\x\"",
        "\"\\u12\"", "\"\\ud800\"", "\"\\ude00\"", "[1] 2",     "{'a':1}",    "\"a\nb\"", "[1 2]",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseJson(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Json, RefusesNestingDeeperThanTheLimit) {
    // The deepest nesting expected to parse is one level short of kMaxJsonDepth.
    const std::string fits =
        std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
    EXPECT_TRUE(ParseJson(fits));
    // The text is both too deep and unclosed, and the error must report the depth, not the missing
    // brackets at its end.
    const std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(ParseJson(deep, &error));
    EXPECT_NE(error.find("deep"), std::string::npos) << error;
}

TEST(MessageFramer, SplitsFramesWhateverPiecesTheyArriveIn) {
    // The stray header line between the frames becomes an extra header of the second frame, which
    // must be passed over; the multibyte body checks that lengths count bytes.
    const std::string stream = FrameMessage("{\"a\":1}") + "Content-Type: x\r\n" +
                               FrameMessage("{\"b\":\"\xE3\x81\x82\"}");
    // Every split point of the stream gives the same two bodies.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        MessageFramer framer;
        std::vector<std::string> bodies;
        std::string body;
        // Cut 0 and the last cut each leave one piece empty, so feeding nothing must be harmless.
        for (const std::string& piece : {stream.substr(0, cut), stream.substr(cut)}) {
            framer.Feed(piece);
            while (framer.Next(body) == MessageFramer::Result::kMessage) bodies.push_back(body);
        }
        ASSERT_EQ(bodies.size(), 2u) << cut;
        EXPECT_EQ(bodies[0], "{\"a\":1}");
        EXPECT_EQ(bodies[1], "{\"b\":\"\xE3\x81\x82\"}");
    }
}

TEST(MessageFramer, RefusesBrokenHeadersAndHugeBodies) {
    // The cases are a header without Content-Length, a length with trailing junk, an empty length,
    // a length past the body limit, and a header longer than kMaxHeader that never ends.
    const std::string cases[] = {
        "Content-Type: x\r\n\r\n{}",
        "Content-Length: 12x\r\n\r\n",
        "Content-Length: \r\n\r\n",
        "Content-Length: 999999999\r\n\r\n",
        std::string(MessageFramer::kMaxHeader + 10, 'a'),
    };
    for (const std::string& c : cases) {
        MessageFramer framer;
        framer.Feed(c);
        std::string body, error;
        EXPECT_EQ(framer.Next(body, &error), MessageFramer::Result::kBroken) << c.substr(0, 40);
        EXPECT_FALSE(error.empty());
        // Nothing of it is left behind.
        framer.Feed(FrameMessage("{}"));
        EXPECT_EQ(framer.Next(body), MessageFramer::Result::kMessage);
        EXPECT_EQ(body, "{}");
    }
}

TEST(LineSplitter, GivesCompleteLinesAndTheLastOneAtTheEnd) {
    // Lines end at LF or CRLF, with the CR removed; text after the last line end is held until
    // more arrives or Finish says none will.
    LineSplitter lines;
    lines.Feed("break _start:3\r\nprint V1\nco");
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "break _start:3");
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "print V1");
    EXPECT_FALSE(lines.Next(line)) << "an unfinished line waits";
    lines.Feed("ntinue");
    EXPECT_FALSE(lines.Next(line));
    lines.Finish();
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "continue");
    EXPECT_FALSE(lines.Next(line));
}

}  // namespace
}  // namespace velt
