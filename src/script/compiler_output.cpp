/*
 * Builds one script's code buffer record by record. BeginRecord writes the line header, the line
 * compiler and command encoders append the body, and EndRecord fills in the length byte or turns
 * the body into a Nop. Strings and labels go into tables keyed by their upper-cased text. Open
 * blocks sit on a fixed stack whose target slots are patched once the matching close record ends.
 * Jumps to later lines wait in a pending list until ResolvePendingTargets reaches that line.
 * Finish appends the end byte and hands the tables over, and Reset must run before the next file.
 */
#include "script/compiler_output.h"

#include <algorithm>

#include "base/sjis.h"
#include "script/expression.h"

namespace velt {

// next_kind_ falls back to kChoice, so a "{" at a depth with no MarkBlock before it opens a choice
// block.
void CompilerOutput::Reset() {
    code_.clear();
    code_.reserve(4096);
    record_start_ = 0;
    line_ = 0;
    code_full_ = false;
    strings_.clear();
    string_index_.clear();
    strings_full_reported_ = false;
    label_names_.clear();
    label_offsets_.clear();
    label_index_.clear();
    depth_ = 0;
    next_kind_.fill(BlockKind::kChoice);
    next_loop_.fill(0);
    close_patch_slot_ = SIZE_MAX;
    pending_.clear();
    errors_.clear();
}

// The header is the line as a little-endian u16 followed by a zero length byte at record_start_ +
// 2. EndRecord overwrites that byte, and a dropped record is cut back to record_start_.
void CompilerOutput::BeginRecord(int line) {
    line_ = line;
    record_start_ = code_.size();
    U16(static_cast<uint16_t>(line));
    U8(0);
}

void CompilerOutput::EndRecord() {
    // Example: a record whose body is empty gets one Nop byte and a length of 1. A body of 300
    // bytes is cut away and gets the same Nop.
    const size_t body_start = record_start_ + kRecordHeaderSize;
    size_t body = code_.size() - body_start;
    if (body == 0) {
        U8(kRecordNop);
        body = 1;
    } else if (body > 255) {
        Error(std::string(kMsgRecordTooLong));
        // The length byte cannot describe this body; keep the line as a Nop so the code stays
        // walkable.
        code_.resize(body_start);
        DropPendingFrom(body_start);
        U8(kRecordNop);
        body = 1;
    }
    // The length byte counts only the body, not the header.
    code_[record_start_ + 2] = static_cast<uint8_t>(body);
    // One byte stays free for the end-of-code byte.
    if (code_full_ || code_.size() > kMaxCodeSize - 1) {
        if (!code_full_) Error(std::string(kMsgCodeTooLarge));
        code_full_ = true;
        code_.resize(record_start_);
        DropPendingFrom(record_start_);
    }
}

// Writes in the same little-endian order as U16.
void CompilerOutput::PatchU16(size_t pos, uint16_t v) {
    if (pos + 2 > code_.size()) return;
    code_[pos] = static_cast<uint8_t>(v);
    code_[pos + 1] = static_cast<uint8_t>(v >> 8);
}

void CompilerOutput::PatchU8(size_t pos, uint8_t v) {
    if (pos < code_.size()) code_[pos] = v;
}

// Tokens are appended straight after what the current record already holds. Each reported error is
// tagged with the current record's line.
size_t CompilerOutput::CompileExpression(std::string_view text) {
    ExpressionCompileResult r = velt::CompileExpression(text, code_);
    for (auto& e : r.errors) Error(e);
    return r.stop;
}

// A pooled call returns the first index stored under the key, even if that entry was written with
// different letter case. When the table is full, -1 is returned and the error is reported only
// once per file.
int16_t CompilerOutput::AddEntry(std::string text, std::string key, bool pooled) {
    // The container keeps each string up to a NUL: a NUL byte in the source (a damaged file)
    // ends the text here, or the strings after it would shift.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (const size_t nul = key.find('\0'); nul != std::string::npos) key.resize(nul);
    if (pooled) {
        auto it = string_index_.find(key);
        if (it != string_index_.end()) return it->second;
    }
    if (strings_.size() >= kMaxStrings) {
        if (!strings_full_reported_) Error(std::string(kMsgTooManyStrings));
        strings_full_reported_ = true;
        return -1;
    }
    // This is at most 32767, because the check above refuses a table that already holds
    // kMaxStrings entries, so the value fits the i16 index.
    auto index = static_cast<int16_t>(strings_.size());
    strings_.push_back(std::move(text));
    // An unpooled entry still answers later pooled lookups when it is the first of its text.
    string_index_.emplace(std::move(key), index);
    return index;
}

// Both the stored text and the key are the SjisUpper form, so every spelling of a name shares one
// upper-cased entry.
int16_t CompilerOutput::InternString(std::string_view text) {
    if (text.empty()) return -1;
    std::string upper = SjisUpper(text);
    std::string key = upper;
    return AddEntry(std::move(upper), std::move(key), true);
}

// Only the key is upper-cased. The first spelling seen is stored, and later spellings reuse its
// index.
int16_t CompilerOutput::InternAsWritten(std::string_view text) {
    if (text.empty()) return -1;
    return AddEntry(std::string(text), SjisUpper(text), true);
}

// The empty key is pooled like any other, so every empty text in a file shares one entry.
int16_t CompilerOutput::InternAllowEmpty(std::string_view text) {
    if (text.empty()) return AddEntry(std::string(), std::string(), true);
    return InternString(text);
}

// Never reuses an entry. Its key still feeds later pooled calls when no earlier entry had it,
// because emplace keeps an existing key.
int16_t CompilerOutput::AppendString(std::string_view text) {
    return AddEntry(std::string(text), SjisUpper(text), false);
}

// The name is cut at its first NUL, just as strings are. A new label's offset stays 0 until
// SetLabelOffset is called.
int CompilerOutput::AddLabel(std::string_view name, int& existing) {
    existing = -1;
    std::string key(name.substr(0, name.find('\0')));
    auto it = label_index_.find(key);
    if (it != label_index_.end()) {
        existing = it->second;
        Error(std::string(kMsgDuplicateLabel) + key);
        return -1;
    }
    if (label_names_.size() >= kMaxLabels) {
        Error(std::string(kMsgTooManyLabels) + key);
        return -1;
    }
    int index = static_cast<int>(label_names_.size());
    label_names_.push_back(key);
    label_offsets_.push_back(0);
    label_index_.emplace(std::move(key), index);
    return index;
}

// An index of -1 from a failed AddLabel is ignored. The offset fits in 16 bits because the code
// stays within kMaxCodeSize.
void CompilerOutput::SetLabelOffset(int index, size_t offset) {
    if (index >= 0 && static_cast<size_t>(index) < label_offsets_.size()) {
        label_offsets_[static_cast<size_t>(index)] = static_cast<uint16_t>(offset);
    }
}

// The body is the open kind byte, the block kind and a u16 target written as 0, which
// FinishCloseBlock later patches. The kind and loop record are read from what MarkBlock or
// MarkLoop left at this depth. At the depth limit the line becomes a Nop and the depth does not
// grow.
void CompilerOutput::OpenBlock(std::string_view line_text) {
    if (depth_ >= kMaxBlockDepth) {
        Error(std::string(kMsgBlockTooDeep) + std::string(line_text));
        U8(kRecordNop);
        return;
    }
    OpenBlockInfo& b = open_[static_cast<size_t>(depth_)];
    b.kind = next_kind_[static_cast<size_t>(depth_)];
    b.loop_record = next_loop_[static_cast<size_t>(depth_)];
    U8(kRecordBlockOpen);
    U8(static_cast<uint8_t>(b.kind));
    b.target_slot = code_.size();
    U16(0);
    b.after_open = code_.size();
    ++depth_;
}

// close_patch_slot_ is cleared first, so an error line leaves nothing to patch. A loop's close
// points back to its loop record; any other close points just past its open record.
void CompilerOutput::CloseBlock(std::string_view line_text) {
    close_patch_slot_ = SIZE_MAX;
    if (depth_ == 0) {
        Error(std::string(kMsgBadBlock) + std::string(line_text));
        U8(kRecordNop);
        return;
    }
    --depth_;
    const OpenBlockInfo& b = open_[static_cast<size_t>(depth_)];
    U8(kRecordBlockClose);
    U8(static_cast<uint8_t>(b.kind));
    U16(static_cast<uint16_t>(b.kind == BlockKind::kLoop ? b.loop_record : b.after_open));
    close_patch_slot_ = b.target_slot;
}

// Must follow the EndRecord of the "}" line. The open record's target then becomes the offset of
// whatever follows the whole close record.
void CompilerOutput::FinishCloseBlock() {
    if (close_patch_slot_ == SIZE_MAX) return;
    PatchU16(close_patch_slot_, static_cast<uint16_t>(code_.size()));
    close_patch_slot_ = SIZE_MAX;
}

// Each slot is a position in code_ that receives a u16. At most 100 may wait at once.
bool CompilerOutput::AddPendingTarget(int line, size_t slot) {
    if (pending_.size() >= kMaxPendingTargets) {
        Error(std::string(kMsgTooManyTargets));
        return false;
    }
    pending_.push_back({line, slot});
    return true;
}

// Every slot waiting for `line` gets the current code size. That is correct only while
// code_.size() equals that line's record offset, so call it before the record begins. Matched
// entries are removed and others keep waiting.
void CompilerOutput::ResolvePendingTargets(int line) {
    if (pending_.empty()) return;
    auto value = static_cast<uint16_t>(code_.size());
    std::erase_if(pending_, [&](const PendingTarget& p) {
        if (p.line != line) return false;
        PatchU16(p.slot, value);
        return true;
    });
}

// Once code is truncated, a newer record reuses those positions. A slot left here would later be
// patched into that record's bytes.
void CompilerOutput::DropPendingFrom(size_t pos) {
    std::erase_if(pending_, [&](const PendingTarget& p) { return p.slot >= pos; });
}

// The end byte 0 is appended even to empty code. source_lines is capped at 65535. The string
// index, label index and errors are not moved out, so Reset is still needed before the next file.
CompiledScript CompilerOutput::Finish(size_t source_lines) {
    CompiledScript out;
    code_.push_back(0);
    out.code = std::move(code_);
    out.strings = std::move(strings_);
    out.label_names = std::move(label_names_);
    out.label_offsets = std::move(label_offsets_);
    out.source_lines = static_cast<uint16_t>(std::min<size_t>(source_lines, 0xFFFF));
    code_.clear();
    strings_.clear();
    label_names_.clear();
    label_offsets_.clear();
    return out;
}

}  // namespace velt
