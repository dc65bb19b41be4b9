// velt-tool config: the readable text form of "_CONFIG.VLT" and back.
#include <cstdio>
#include <string>

#include "base/file_io.h"
#include "game/config_text.h"
#include "tools/commands.h"

namespace velt::tool {

namespace {

constexpr const char* kUsage =
    "velt-tool config build TEXT _CONFIG.VLT   (readable text -> settings file)\n"
    "       velt-tool config dump _CONFIG.VLT [TEXT]  (settings file -> readable text; stdout "
    "without TEXT)";

// Any failure returns 1 through Fail with the path that failed; errors from BuildConfigFromText
// are prefixed with the text file's path.
int Build(const std::string& textPath, const std::string& outPath) {
    auto text = ReadWholeFile(textPath);
    if (!text) return Fail("cannot read " + textPath);
    std::string error;
    auto bytes = BuildConfigFromText(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), &error);
    if (!bytes) return Fail(textPath + ": " + error);
    if (!WriteFileAtomically(outPath, *bytes, &error))
        return Fail("cannot write " + outPath + ": " + error);
    return 0;
}

int Dump(const std::string& inPath, const std::string* outPath) {
    auto bytes = ReadWholeFile(inPath);
    if (!bytes) return Fail("cannot read " + inPath);
    std::string text = DumpConfigText(*bytes);
    // Without an output path the text goes to stdout exactly as produced, with nothing added.
    if (!outPath) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::string error;
    std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!WriteFileAtomically(*outPath, data, &error))
        return Fail("cannot write " + *outPath + ": " + error);
    return 0;
}

}  // namespace

int RunConfig(const Args& args) {
    // Verb and argument count select the action: "dump F" prints to stdout, "dump F T" writes T,
    // and every other shape prints usage and returns 2.
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1], nullptr);
    if (args.size() == 3 && args[0] == "dump") return Dump(args[1], &args[2]);
    return Usage(kUsage);
}

}  // namespace velt::tool
