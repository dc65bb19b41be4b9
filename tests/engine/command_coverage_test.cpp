// Every command the compiler writes has somewhere to go at run time: the interpreter runs it, the
// engine's standard command registry carries it out, or it is declared unsupported (and then
// reported when a script runs it).
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/script_commands.h"
#include "engine/standard_subsystems.h"
#include "platform/headless_media.h"
#include "script/command_kinds.h"
#include "script/command_table.h"
#include "script/interpreter.h"

namespace velt {
namespace {

TEST(CommandCoverage, EveryCompilerKeywordIsRunHandledOrDeclaredUnsupported) {
    HeadlessMedia media;
    Engine engine(media, InstallationSettings{});
    InstallStandardSubsystems(engine);
    const CommandRegistry& commands = engine.commands();

    for (const CommandKeyword& k : CommandKeywords()) {
        if (k.kind == kRecordNop) continue;  // the end marker
        const bool interpreter = InterpreterRunsKind(k.kind);
        const bool handled = commands.Has(k.kind);
        const bool unsupported = commands.Unsupported(k.kind);
        EXPECT_TRUE(interpreter || handled || unsupported)
            << std::string(k.keyword) << " (kind " << int(k.kind) << ") does nothing";
        EXPECT_FALSE(handled && unsupported) << std::string(k.keyword);
    }
    // A declared kind that got a handler must leave the declaration list, and the list names
    // only commands the compiler writes.
    for (const UnsupportedCommand& u : kUnsupportedCommands) {
        EXPECT_TRUE(commands.Unsupported(u.kind)) << "kind " << int(u.kind) << " has a handler";
        EXPECT_FALSE(InterpreterRunsKind(u.kind)) << "kind " << int(u.kind);
        EXPECT_NE(RecordKindName(u.kind), "Kind" + std::to_string(u.kind));
    }
}

TEST(CommandCoverage, UnsupportedMessageNamesEveryKeywordOfTheKindTheScriptAndTheLine) {
    EXPECT_EQ(UnsupportedCommandMessage(cmd::kManpu, "_START", 0),
              "unsupported command MANPU/OBJECT in script _START line 1");
    EXPECT_EQ(UnsupportedCommandMessage(cmd::kAnim, "OP", 41),
              "unsupported command ANIM in script OP line 42");
}

}  // namespace
}  // namespace velt
