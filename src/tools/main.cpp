// velt-tool: the authoring toolchain.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace velt::tool {

// 1 marks a failed run, kept apart from 2, which Usage and PrintHelp use for a malformed command
// line.
int Fail(const std::string& message) {
    std::fprintf(stderr, "velt-tool: %s\n", message.c_str());
    return 1;
}

int Usage(const char* text) {
    std::fprintf(stderr, "usage: %s\n", text);
    return 2;
}

namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* summary;
};

// Help lists the subcommands in this order; lookup walks the table and needs an exact,
// case-sensitive name match.
constexpr Command kCommands[] = {
    {"compile", RunCompile, "compile .S sources into compiled scripts or a script archive"},
    {"disasm", RunDisasm, "print a compiled script one record per line"},
    {"pack", RunPack, "make an archive from files"},
    {"list", RunList, "list the entries of an archive"},
    {"extract", RunExtract, "extract entries of an archive"},
    {"image", RunImage, "convert PNG to and from the engine image format"},
    {"config", RunConfig, "build or dump _CONFIG.VLT"},
    {"wady", RunWady, "encode or decode streamed music"},
    {"build", RunBuild, "build a whole game folder from a source tree"},
};

int PrintHelp(FILE* out) {
    std::fprintf(out, "usage: velt-tool SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
    // "%-8s" pads names to eight columns so the summaries line up; a longer name would push its
    // summary right.
    for (const auto& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    // Help that was asked for goes to stdout and succeeds; help shown for a missing or unknown
    // subcommand goes to stderr and returns 2.
    return out == stdout ? 0 : 2;
}

}  // namespace
}  // namespace velt::tool

int main(int argc, char** argv) {
    using namespace velt::tool;
    if (argc < 2) return PrintHelp(stderr);
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        return PrintHelp(stdout);
    }
    // The program name and subcommand are dropped, so "velt-tool config dump F" hands RunConfig
    // {"dump", "F"}.
    Args args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        if (!std::strcmp(argv[1], c.name)) return c.run(args);
    }
    std::fprintf(stderr, "velt-tool: unknown subcommand '%s'\n", argv[1]);
    return PrintHelp(stderr);
}
