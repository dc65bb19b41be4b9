// The output state of the script compiler: the code buffer with its record framing, the string
// and label tables, the block stack, the pending jump targets and the error list. The line
// compiler (compiler.cpp) and the command encoders (command_table.cpp) both write into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/container.h"
#include "script/records.h"

namespace velt {

// Compile error messages (Shift_JIS, like every text inside the engine).
// "パラメータ不正"
inline constexpr std::string_view kMsgBadParameter =
    "\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x95\x73\x90\xB3";
// "重複定義"
inline constexpr std::string_view kMsgDuplicateLabel = "\x8F\x64\x95\xA1\x92\xE8\x8B\x60";
// "ラベル数が256超"
inline constexpr std::string_view kMsgTooManyLabels =
    "\x83\x89\x83\x78\x83\x8B\x90\x94\x82\xAA\x32\x35\x36\x92\xB4";
// "ブロックネストが10段を超えた。"
inline constexpr std::string_view kMsgBlockTooDeep =
    "\x83\x75\x83\x8D\x83\x62\x83\x4E\x83\x6C\x83\x58\x83\x67\x82\xAA\x31\x30\x92\x69\x82\xF0\x92"
    "\xB4\x82\xA6\x82\xBD\x81\x42";
// "ブロック { } がおかしい。"
inline constexpr std::string_view kMsgBadBlock =
    "\x83\x75\x83\x8D\x83\x62\x83\x4E\x20\x7B\x20\x7D\x20\x82\xAA\x82\xA8\x82\xA9\x82\xB5\x82\xA2"
    "\x81\x42";
// "コマンドが長すぎる"
inline constexpr std::string_view kMsgRecordTooLong =
    "\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xE9";
// "コードが60000バイトを超えた"
inline constexpr std::string_view kMsgCodeTooLarge =
    "\x83\x52\x81\x5B\x83\x68\x82\xAA\x36\x30\x30\x30\x30\x83\x6F\x83\x43\x83\x67\x82\xF0\x92\xB4"
    "\x82\xA6\x82\xBD";
// "飛び先が100を超えた"
inline constexpr std::string_view kMsgTooManyTargets =
    "\x94\xF2\x82\xD1\x90\xE6\x82\xAA\x31\x30\x30\x82\xF0\x92\xB4\x82\xA6\x82\xBD";
// "文字列数が32768超"
inline constexpr std::string_view kMsgTooManyStrings =
    "\x95\xB6\x8E\x9A\x97\xF1\x90\x94\x82\xAA\x33\x32\x37\x36\x38\x92\xB4";

inline constexpr int kMaxBlockDepth = 10;
inline constexpr size_t kMaxPendingTargets = 100;

// One compile error: zero-based source line and message (Shift_JIS).
struct CompileMessage {
    int line = 0;
    std::string text;
};

class CompilerOutput {
  public:
    CompilerOutput() { Reset(); }

    // Clears everything for the next file.
    void Reset();

    // ---- Records ----
    // Starts a record for a source line: the line number and a length byte filled in by EndRecord.
    void BeginRecord(int line);
    // Closes the record. An empty body becomes a Nop; a body over 255 bytes is reported and
    // replaced by a Nop; a record that would not fit in the code buffer is dropped.
    void EndRecord();
    size_t record_start() const { return record_start_; }
    int line() const { return line_; }
    void set_line(int line) { line_ = line; }

    // ---- Code bytes ----
    size_t size() const { return code_.size(); }
    void U8(uint8_t v) { code_.push_back(v); }
    void U16(uint16_t v) {
        code_.push_back(static_cast<uint8_t>(v));
        code_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            code_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void Bytes(std::span<const uint8_t> b) { code_.insert(code_.end(), b.begin(), b.end()); }
    // Overwrites code already written; positions outside the code are ignored (a record that
    // held them was dropped).
    void PatchU16(size_t pos, uint16_t v);
    void PatchU8(size_t pos, uint8_t v);
    // Appends the tokens of an expression and reports its errors; returns where it stopped.
    size_t CompileExpression(std::string_view text);

    // ---- Strings ----
    // Upper-cased and pooled: the index of an entry equal ignoring letter case, added when
    // missing. The empty text gives -1.
    int16_t InternString(std::string_view text);
    // Pooled ignoring letter case, but a new entry keeps the text as written. Empty gives -1.
    int16_t InternAsWritten(std::string_view text);
    // As InternString, but the empty text gets an entry of its own.
    int16_t InternAllowEmpty(std::string_view text);
    // Appends a new entry without pooling (data lines, syntax-error lines).
    int16_t AppendString(std::string_view text);

    // ---- Labels ----
    // Adds a label; returns its index, or -1 after reporting a duplicate or a full table
    // (`existing` then holds the earlier index of a duplicate, else -1).
    int AddLabel(std::string_view name, int& existing);
    void SetLabelOffset(int index, size_t offset);

    // ---- Blocks ----
    // The kind the next "{" at the current depth opens (IF/ELSE, LOOP with its record, choice).
    void MarkBlock(BlockKind kind) { next_kind_[depth_] = kind; }
    void MarkLoop(size_t loop_record) {
        next_kind_[depth_] = BlockKind::kLoop;
        next_loop_[depth_] = loop_record;
    }
    // Writes the body of a "{" or "}" line (or a Nop after reporting an error). CloseBlockTarget
    // must be called after the "}" record is closed.
    void OpenBlock(std::string_view line_text);
    void CloseBlock(std::string_view line_text);
    void FinishCloseBlock();
    int depth() const { return depth_; }

    // ---- Pending targets ----
    // Registers a slot that receives the code offset of `line`'s record; false (reported) when
    // the table of outstanding targets is full.
    bool AddPendingTarget(int line, size_t slot);
    void ResolvePendingTargets(int line);

    // ---- Errors ----
    void Error(std::string text) { errors_.push_back({line_, std::move(text)}); }
    const std::vector<CompileMessage>& errors() const { return errors_; }

    // Appends the end-of-code byte and moves the tables into a compiled script.
    CompiledScript Finish(size_t source_lines);

  private:
    int16_t AddEntry(std::string text, std::string key, bool pooled);
    void DropPendingFrom(size_t pos);

    std::vector<uint8_t> code_;
    size_t record_start_ = 0;
    int line_ = 0;
    bool code_full_ = false;

    std::vector<std::string> strings_;
    std::unordered_map<std::string, int16_t> string_index_;  // upper-cased text -> first index
    bool strings_full_reported_ = false;

    std::vector<std::string> label_names_;
    std::vector<uint16_t> label_offsets_;
    std::unordered_map<std::string, int> label_index_;

    struct OpenBlockInfo {
        BlockKind kind = BlockKind::kChoice;
        size_t target_slot = 0;  // the BlockOpen record's target field
        size_t after_open = 0;   // the offset just after the BlockOpen record
        size_t loop_record = 0;
    };
    int depth_ = 0;
    std::array<BlockKind, kMaxBlockDepth + 1> next_kind_{};
    std::array<size_t, kMaxBlockDepth + 1> next_loop_{};
    std::array<OpenBlockInfo, kMaxBlockDepth> open_{};
    size_t close_patch_slot_ = SIZE_MAX;

    struct PendingTarget {
        int line;
        size_t slot;
    };
    std::vector<PendingTarget> pending_;

    std::vector<CompileMessage> errors_;
};

}  // namespace velt
