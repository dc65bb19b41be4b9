// The command set of the script language: the keyword table in its fixed order, matching a
// command line against it, the operand bytes each command's record carries, and the readable
// form of those operands for listings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/container.h"
#include "script/records.h"

namespace velt {

class CompilerOutput;

struct CommandKeyword {
    std::string_view keyword;  // upper case; a trailing space is part of the keyword
    uint8_t kind;              // record kind; 0 for the end marker "EOC"
};

inline constexpr size_t kCommandKeywordCount = 100;

// The keyword table in matching order; the last entry is "EOC".
std::span<const CommandKeyword> CommandKeywords();

// Index of the first keyword that the (upper-cased, cleaned) command text begins with; -1 when
// none does.
int MatchCommandKeyword(std::string_view upper_text);

// Appends the body (kind byte and operands) of the record of a command line, which begins with
// "@" or "*". IF followed by "@command" or "!expression" closes the record and writes a second
// record with the same line number. Errors go to the output's error list.
void CompileCommand(CompilerOutput& out, std::string_view line);

// Name of a record kind for listings: the command keyword without its trailing space, or the
// name of a record kind that is not a command; "Kind<n>" for a kind without meaning.
std::string RecordKindName(uint8_t kind);

// Readable operands of one record ("0, \"A\"", "V1*2=4", ...). Strings are shown quoted as
// stored (Shift_JIS); a malformed body is shown as "<bad operands>" followed by its bytes.
std::string DescribeOperands(uint8_t kind, std::span<const uint8_t> operands,
                             const CompiledScript& script);

// The operand layout of a record kind, one letter per operand as the listings read them ("s" a
// string index, "e" an expression, "C" a choice table, "N" a count of the operand after it...);
// empty for a kind without operands or meaning.
std::string RecordOperandShape(uint8_t kind);

// One line per record: "LINE\tKIND\tOPERANDS".
std::string Disassemble(const CompiledScript& script);
// The line of one record as Disassemble writes it, without the line break.
std::string DisassembleRecord(const Record& record, const CompiledScript& script);

}  // namespace velt
