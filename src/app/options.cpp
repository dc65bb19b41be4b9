/*
 * Turns the argument list into VeltOptions and supplies the help text. ParseVeltOptions walks argv
 * once from index 1. It sets flags, takes the following argument as the value of options that need
 * one, and treats the first argument not starting with '-' as the game folder. It then checks
 * option combinations. The first failure stops parsing and leaves its message in the caller's
 * string; fields already set stay set.
 */
#include "app/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/presentation.h"

namespace velt {
namespace {

// Accepts only a whole decimal number of zero or more: "12" gives 12. "", "+5", "5x", "-3" and
// values too large for int are refused, since from_chars takes no plus sign, the end pointer must
// reach the end, and the sign is checked last.
bool ParseNonNegative(std::string_view s, int* out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *out >= 0;
}

}  // namespace

const char* VeltUsage() {
    return "usage: velt [GAME_DIR] [options]\n"
           "  --headless               run without a window or audio device (virtual clock)\n"
           "  --frames N               headless: stop after N frames\n"
           "  --screenshot FRAME:FILE  headless: save frame FRAME (from 0) as PNG; repeatable\n"
           "  --input FILE             headless: scripted input, one event per line\n"
           "  --trace FILE             write one line per interpreter step\n"
           "  --dump-vars FILE         at exit, write every non-zero variable (V10=5)\n"
           "  --audio-out FILE.wav     headless: write the mixed sound\n"
           "  --config-dir DIR         keep the per-user settings in DIR\n"
           "  --save-dir DIR           keep the saves in DIR\n"
           "  --scale MODE             sharp (default), smooth or integer scaling of the picture\n"
           "  --stats                  print frames composed, presented and skipped per second\n"
           "                           and the CPU time to stderr every 5 s and at exit\n"
           "  --full-compose           draw every frame whole instead of only what changed\n"
           "  --text-hook PATH         write each page's text (UTF-8, speaker TAB text) as a\n"
           "                           line to the file or named pipe PATH\n"
           "  --debug                  script debugger: commands from standard input (help)\n"
           "  --dap                    script debugger as a Debug Adapter Protocol server on\n"
           "                           standard input and output\n"
           "  --scripts SRC_DIR        the game's sources, for script reload (F5, `reload`)\n"
           "  --test-scene             show the built-in test scene instead of the demo game\n"
           "  --help                   show this text\n";
}

bool ParseVeltOptions(int argc, const char* const* argv, VeltOptions* o, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as this option's value and moves i past it, so the value is not
        // read again as an option or folder; the next argument is taken even when it starts with
        // '-'.
        auto value = [&](const char** v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--test-scene") {
            o->testScene = true;
        } else if (arg == "--headless") {
            o->headless = true;
        } else if (arg == "--stats") {
            o->stats = true;
        } else if (arg == "--full-compose") {
            o->fullCompose = true;
        } else if (arg == "--debug") {
            o->debug = true;
        } else if (arg == "--dap") {
            o->dap = true;
        } else if (arg == "--frames") {
            if (!value(&v) || !ParseNonNegative(v, &o->frames))
                return fail("--frames needs a number of frames");
        } else if (arg == "--screenshot") {
            if (!value(&v)) return fail("--screenshot needs FRAME:FILE.png");
            const char* colon = std::strchr(v, ':');
            int frame = 0;
            // Splits at the first colon: "12:shot.png" gives frame 12 and "shot.png", while
            // "3:a:b.png" keeps "a:b.png". No colon, a bad frame or nothing after the colon is
            // refused.
            if (!colon || !ParseNonNegative(std::string_view(v, colon - v), &frame) || !colon[1])
                return fail(std::string("--screenshot needs FRAME:FILE.png, not \"") + v + "\"");
            // Screenshots accumulate over repeats of the option, while for the path options below
            // the last one wins.
            o->screenshots.emplace_back(frame, colon + 1);
        } else if (arg == "--input" || arg == "--trace" || arg == "--dump-vars" ||
                   arg == "--audio-out" || arg == "--config-dir" || arg == "--save-dir" ||
                   arg == "--text-hook" || arg == "--scripts") {
            if (!value(&v) || !*v) return fail(std::string(arg) + " needs a path");
            // The outer test admits only these eight options, so the final branch is reached only
            // by --save-dir.
            std::string* target = arg == "--input"        ? &o->inputFile
                                  : arg == "--trace"      ? &o->traceFile
                                  : arg == "--dump-vars"  ? &o->dumpVarsFile
                                  : arg == "--audio-out"  ? &o->audioOut
                                  : arg == "--config-dir" ? &o->configDir
                                  : arg == "--text-hook"  ? &o->textHook
                                  : arg == "--scripts"    ? &o->scriptsDir
                                                          : &o->saveDir;
            *target = v;
        } else if (arg == "--scale") {
            if (!value(&v) || !ParseScaleMode(v))
                return fail("--scale needs sharp, smooth or integer");
            // Kept as text: ParseScaleMode only validates it here, and it is parsed again where it
            // is used.
            o->scale = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + std::string(arg));
        } else if (o->gameDir.empty()) {
            // An empty argument leaves gameDir empty, so it neither counts as the folder nor
            // blocks a later one.
            o->gameDir = arg;
        } else {
            return fail("only one game folder can be given");
        }
    }
    if (o->debug && o->dap) return fail("--debug and --dap cannot both be given");
    // Checked after the loop, so order does not matter: "--frames 10 --headless" passes. frames
    // stays -1 unless given, so "--frames 0" counts as given.
    if (!o->headless && (o->frames >= 0 || !o->screenshots.empty() || !o->inputFile.empty() ||
                         !o->audioOut.empty()))
        return fail("--frames, --screenshot, --input and --audio-out need --headless");
    return true;
}

}  // namespace velt
