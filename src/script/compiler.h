// The script compiler: ".S" sources (Shift_JIS text, one script per file) into compiled script
// containers. Code files become records; files whose first line begins with "#RULE" are
// definition tables whose cleaned lines become the string table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler_output.h"
#include "script/container.h"

namespace velt {

// Installation settings the compiler follows.
struct CompileOptions {
    // 0: a message line is followed by a PageWait; 1 and 2: by a Nop, and in mode 2 an empty
    // line right after a message line is the PageWait.
    int pageWaitMode = 0;
    // 0: "【" has no meaning; 1: "【name】text" becomes the speaker line ">name" (the rest of the
    // line is dropped); 2: ">" is put in front of the whole line.
    int nameBracketMode = 0;
};

// Names of scripts (upper-cased Shift_JIS) and the paths of their ".S" files, in order.
class ScriptCatalogue {
  public:
    struct Entry {
        std::string name;
        std::filesystem::path source;
    };

    // Every ".S" file (any letter case) directly inside `folder`, sorted by name. The name is the
    // file name without its extension, converted to Shift_JIS and upper-cased. False with
    // `error` when the folder cannot be listed.
    static bool FromFolder(const std::filesystem::path& folder, ScriptCatalogue& out,
                           std::string* error = nullptr);

    // Adds or replaces an entry; the name is upper-cased.
    void Add(std::string_view name, std::filesystem::path source);
    const Entry* Find(std::string_view name) const;
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// The compiled file of a source: the path with its last character removed and "CMP" appended.
std::filesystem::path CompiledPathFor(const std::filesystem::path& source);

// Splits file bytes into lines at "\n", dropping a "\r" before it; a final line break does not
// start another line.
std::vector<std::string> SplitSourceLines(std::string_view text);

struct CompileError {
    std::string script;   // upper-cased script name
    int line = 0;         // zero-based source line
    std::string message;  // Shift_JIS
};

enum class CompileMode {
    kIfStale = 1,  // only when the compiled file is missing or not newer than the source
    kAlways = 2,
};

class ScriptCompiler {
  public:
    ScriptCompiler(const ScriptCatalogue& catalogue, CompileOptions options = {});

    // Compiles a catalogued script into result(); 0 on success, 1 when the name is not
    // catalogued or its source cannot be read. The first call reads the global defines of "_DEF"
    // (when catalogued).
    int CompileSource(std::string_view name);

    // Compiles a catalogued script and writes its container: into `out_folder` as the name of the
    // compiled file when given, else beside the source. 0 when a file was written, 1 otherwise.
    int CompileScript(std::string_view name, CompileMode mode,
                      const std::filesystem::path& out_folder = {});

    // Compiles source lines held in memory (no catalogue lookup, no global defines read).
    CompiledScript CompileLines(std::string_view name, const std::vector<std::string>& lines);

    // Sets the global defines from the lines of a "_DEF" source.
    void SetGlobalDefines(const std::vector<std::string>& def_lines);

    const CompiledScript& result() const { return result_; }
    // True when the last compiled source was a definition table ("#RULE" on line 0).
    bool result_is_table() const { return result_is_table_; }
    // Errors of every compile so far, in order.
    const std::vector<CompileError>& errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }

  private:
    struct Define {
        std::string name;
        std::string value;
    };

    void CompileCodeLine(int n, std::string text);
    void CompileDataLine(std::string_view text);
    void WriteBody(int n, std::string& text, bool& new_label, int& label_index);
    void CompileChoiceHeader(int n, std::string_view upper);
    void CompileChoiceLine(std::string_view text);
    void ApplyDefines(std::string& text) const;
    void LoadGlobalDefines();

    const ScriptCatalogue& catalogue_;
    CompileOptions options_;
    CompilerOutput out_;
    CompiledScript result_;
    bool result_is_table_ = false;
    std::vector<CompileError> errors_;

    std::vector<Define> global_defines_;
    std::vector<Define> file_defines_;
    bool global_defines_loaded_ = false;

    // Per file.
    const std::vector<std::string>* lines_ = nullptr;
    int section_ = 0;
    bool page_wait_pending_ = false;
    bool wait_just_inserted_ = false;
    size_t inserted_wait_record_ = 0;
    bool last_line_was_text_ = false;
    size_t header_end_slot_ = SIZE_MAX;  // a choice table's block end without a "}"
};

}  // namespace velt
