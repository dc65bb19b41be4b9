/*
 * Turns a CompiledScript into container bytes and reads them back under bounds checks.
 * WriteContainer sums the body size first, then writes the header and the sections in the order
 * code, label offsets, strings, label names. ReadContainer reads that same order, checks each
 * header count against the format limits, checks each label offset, and ends with CheckCode.
 * CheckCode walks the records and confirms that every block and choice target lies inside the
 * code. String and FindLabel give bounded lookups into the loaded tables.
 */
#include "script/container.h"

#include "base/bytes.h"
#include "script/records.h"

namespace velt {

// The index is i32, so a record's i16 -1 arrives as -1 and yields nullptr instead of wrapping to a
// large index.
const std::string* CompiledScript::String(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= strings.size()) return nullptr;
    return &strings[static_cast<size_t>(index)];
}

// A linear scan comparing bytes, so letter case matters and the first match wins.
int CompiledScript::FindLabel(std::string_view name) const {
    for (size_t i = 0; i < label_names.size(); ++i) {
        if (label_names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Example: 10 code bytes, one label "A" and the strings "X" and "YZ" give 10 + 2 + (2 + 3) + 2 =
// 19. Each string also counts its NUL.
std::vector<uint8_t> WriteContainer(const CompiledScript& script) {
    size_t body = script.code.size() + 2 * script.label_offsets.size();
    for (const auto& s : script.strings) body += s.size() + 1;
    for (const auto& s : script.label_names) body += s.size() + 1;

    ByteWriter w;
    w.buffer().reserve(kContainerHeaderSize + body);
    // The header fields are 4 + 4 + 2 + 2 + 2 + 2 = 16 bytes, and the last u16 is always 0.
    w.U32(static_cast<uint32_t>(body));
    w.U32(static_cast<uint32_t>(script.code.size()));
    w.U16(static_cast<uint16_t>(script.strings.size()));
    w.U16(static_cast<uint16_t>(script.label_offsets.size()));
    w.U16(script.source_lines);
    w.U16(0);
    w.Bytes(script.code);
    for (uint16_t offset : script.label_offsets) w.U16(offset);
    for (const auto& s : script.strings) w.CString(s);
    for (const auto& s : script.label_names) w.CString(s);
    return w.Take();
}

namespace {

ContainerReadResult Fail(std::string reason) {
    return {false, std::move(reason)};
}

std::string At(size_t offset) {
    return " at code offset " + std::to_string(offset);
}

// Targets carried by a record's operands that must land inside the code.
bool CollectTargets(const Record& r, std::vector<uint16_t>& targets) {
    // A short operand list makes in.ok() false rather than ending the read early. Block records
    // skip their kind byte before the target. Select and Cjmp have a value reference before the
    // same choice table a Switch holds, and a ClickMap has a string index first. Each table adds
    // all its targets plus its block end, and other kinds pass with no targets.
    OperandReader in(r.operands);
    switch (r.kind) {
        case kRecordBlockOpen:
        case kRecordBlockClose:
            in.U8();
            targets.push_back(in.U16());
            break;
        case kRecordSelect:
        case kRecordCjmp:
            in.ValueRef();
            [[fallthrough]];
        case kRecordSwitch: {
            ChoiceTable t = in.Choices();
            targets.insert(targets.end(), t.targets.begin(), t.targets.end());
            targets.push_back(t.block_end);
            break;
        }
        case kRecordClickMap: {
            in.StringIndex();
            ChoiceTable t = in.Choices();
            targets.insert(targets.end(), t.targets.begin(), t.targets.end());
            targets.push_back(t.block_end);
            break;
        }
        default:
            return true;
    }
    return in.ok();
}

}  // namespace

// The size is checked first, so every u16 target below is measured against code no longer than
// 60000 bytes. A target equal to the size is refused, while the end byte at size - 1 is a valid
// target.
ContainerReadResult CheckCode(std::span<const uint8_t> code) {
    if (code.size() > kMaxCodeSize) {
        return Fail("code size " + std::to_string(code.size()) + " exceeds " +
                    std::to_string(kMaxCodeSize) + " bytes");
    }
    RecordWalker walker(code);
    Record r;
    std::vector<uint16_t> targets;
    while (walker.Next(r)) {
        targets.clear();
        if (!CollectTargets(r, targets)) {
            return Fail("record kind " + std::to_string(r.kind) + " too short for its targets" +
                        At(r.offset));
        }
        for (uint16_t t : targets) {
            if (t >= code.size()) {
                return Fail("jump target " + std::to_string(t) + " outside the code" +
                            At(r.offset));
            }
        }
    }
    // Only a truncated walk fails here; the walk's other end states count as success.
    if (walker.status() == RecordStatus::kTruncated) {
        return Fail("record runs past the end of the code" + At(walker.offset()));
    }
    return {true, {}};
}

// out is emptied first, so every early return leaves it empty. The script is built apart and moved
// in only after all checks pass.
ContainerReadResult ReadContainer(std::span<const uint8_t> data, CompiledScript& out) {
    out = {};
    if (data.size() < kContainerHeaderSize) return Fail("container shorter than its header");
    ByteReader header(data.first(kContainerHeaderSize));
    uint32_t body_size = header.U32();
    uint32_t code_size = header.U32();
    uint16_t string_count = header.U16();
    uint16_t label_count = header.U16();
    uint16_t source_lines = header.U16();

    // The subtraction cannot underflow, because the data was already shown to be at least as long
    // as the header.
    if (body_size > data.size() - kContainerHeaderSize) {
        return Fail("body size " + std::to_string(body_size) + " runs past the data");
    }
    if (code_size > kMaxCodeSize) {
        return Fail("code size " + std::to_string(code_size) + " exceeds " +
                    std::to_string(kMaxCodeSize) + " bytes");
    }
    if (label_count > kMaxLabels) {
        return Fail("label count " + std::to_string(label_count) + " exceeds " +
                    std::to_string(kMaxLabels));
    }
    if (string_count > kMaxStrings) {
        return Fail("string count " + std::to_string(string_count) + " exceeds " +
                    std::to_string(kMaxStrings));
    }

    // Everything is read from within the body; bytes after it (archive padding) are ignored.
    ByteReader in(data.subspan(kContainerHeaderSize, body_size));
    CompiledScript script;
    // Each section is checked with in.ok() right after it is read, so the reason names the first
    // section that overran the body.
    auto code = in.Bytes(code_size);
    if (!in.ok()) return Fail("code size " + std::to_string(code_size) + " runs past the body");
    script.code.assign(code.begin(), code.end());
    script.label_offsets.reserve(label_count);
    for (int i = 0; i < label_count; ++i) script.label_offsets.push_back(in.U16());
    if (!in.ok()) return Fail("label offsets run past the body");
    script.strings.reserve(string_count);
    for (int i = 0; i < string_count && in.ok(); ++i) script.strings.push_back(in.CString());
    if (!in.ok()) return Fail("string table runs past the body");
    script.label_names.reserve(label_count);
    for (int i = 0; i < label_count && in.ok(); ++i) script.label_names.push_back(in.CString());
    if (!in.ok()) return Fail("label names run past the body");
    script.source_lines = source_lines;

    // An offset equal to code_size is refused, so every label lands on a byte inside the code.
    for (size_t i = 0; i < script.label_offsets.size(); ++i) {
        if (script.label_offsets[i] >= code_size) {
            return Fail("label " + std::to_string(i) + " offset " +
                        std::to_string(script.label_offsets[i]) + " outside the code");
        }
    }
    // The records are checked last, and CheckCode's reason is returned unchanged.
    ContainerReadResult code_check = CheckCode(script.code);
    if (!code_check.ok) return code_check;
    out = std::move(script);
    return {true, {}};
}

}  // namespace velt
