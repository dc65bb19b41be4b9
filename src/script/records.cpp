/*
 * Frames and decodes compiled script code: ReadRecord cuts one record out of the code from its
 * 3-byte header, and RecordWalker calls it repeatedly, moving to each record's next offset until
 * the end or a truncated record. OperandReader then decodes a record's operands little-endian;
 * once a read would pass the end it stays failed and yields zeros or empty spans. CompileValueRef
 * and EncodeTimeByte build the operand values these readers decode.
 */
#include "script/records.h"

namespace velt {

int BankRefBase(char letter) {
    switch (letter) {
        case 'V':
            return kRefV;
        case 'B':
            return kRefB;
        case 'F':
            return kRefF;
        case 'E':
            return kRefE;
        case 'D':
            return kRefD;
        case 'R':
            return kRefR;
        case 'S':
            return kRefS;
        case 'L':
            return kRefL;
        case 'G':
            return kRefG;
        case 'Q':
            return kRefQ;
        default:
            return -1;
    }
}

namespace {

// Decimal value of the leading digits (wrapping like a 32-bit counter).
uint32_t LeadingDecimal(std::string_view text) {
    // Stops at the first non-digit, so "12ab" gives 12, and "" or "x" gives 0.
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

}  // namespace

uint16_t CompileValueRef(std::string_view text) {
    if (text.empty()) return kNoValueRef;
    char first = text[0];
    if (first >= '0' && first <= '9')
        return static_cast<uint16_t>(kNumberRefBase + LeadingDecimal(text));
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    int base = BankRefBase(first);
    if (base < 0) return kNoValueRef;
    // Example: "s15" is folded to 'S', giving 53000 + 15 = 53015; a bare "S" gives 53000.
    return static_cast<uint16_t>(static_cast<uint32_t>(base) + LeadingDecimal(text.substr(1)));
}

uint8_t EncodeTimeByte(int32_t t) {
    if (t <= 128) return static_cast<uint8_t>(t);
    // Example: 250 gives 250 / 100 + 127 = 129; 15000 gives 277, which is capped to 255.
    int32_t v = t / 100 + 127;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

size_t ExpressionLength(std::span<const uint8_t> bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        uint8_t b = bytes[pos];
        size_t n = ExpressionTokenSize(b);
        // A token whose operand bytes run past the span makes the whole stream invalid (0).
        if (n > bytes.size() - pos) return 0;
        pos += n;
        if (b == kTokEnd) return pos;
    }
    return 0;
}

RecordStatus ReadRecord(std::span<const uint8_t> code, size_t offset, Record& out) {
    // Fewer than a header's bytes left: only the end-of-code byte can be there.
    if (offset >= code.size() || code.size() - offset < kRecordHeaderSize) {
        return RecordStatus::kEndOfCode;
    }
    const uint8_t* p = code.data() + offset;
    size_t length = p[2];
    // The body length byte must fit in the bytes left after the header, or the record is
    // truncated.
    if (length > code.size() - offset - kRecordHeaderSize) return RecordStatus::kTruncated;
    out.offset = static_cast<uint32_t>(offset);
    out.line = static_cast<uint16_t>(p[0] | (p[1] << 8));
    out.next = static_cast<uint32_t>(offset + kRecordHeaderSize + length);
    if (length == 0) {
        // No kind byte at all: nothing to run, passed over like a Nop.
        out.kind = kRecordNop;
        out.operands = {};
    } else {
        out.kind = p[3];
        out.operands = code.subspan(offset + kRecordHeaderSize + 1, length - 1);
    }
    return RecordStatus::kOk;
}

bool RecordWalker::Next(Record& out) {
    status_ = ReadRecord(code_, offset_, out);
    if (status_ != RecordStatus::kOk) return false;
    offset_ = out.next;
    return true;
}

bool OperandReader::Need(size_t n) {
    if (!ok_ || n > remaining()) {
        ok_ = false;
        // Moving to the end also makes remaining() 0 for any caller that checks it.
        pos_ = data_.size();
        return false;
    }
    return true;
}

uint8_t OperandReader::U8() {
    if (!Need(1)) return 0;
    return data_[pos_++];
}

uint16_t OperandReader::U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

int16_t OperandReader::I16() {
    return static_cast<int16_t>(U16());
}

int32_t OperandReader::I32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    // Builds the value from the highest byte down, so the bytes are read little-endian.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return static_cast<int32_t>(v);
}

std::span<const uint8_t> OperandReader::Expression() {
    if (!ok_) return {};
    size_t n = ExpressionLength(data_.subspan(pos_));
    if (n == 0) {
        Need(remaining() + 1);  // fails the reader
        return {};
    }
    auto tokens = data_.subspan(pos_, n);
    pos_ += n;
    return tokens;
}

ChoiceTable OperandReader::Choices() {
    ChoiceTable table;
    uint8_t count = U8();
    // Checks the targets and the block end together, so a short table gives no targets at all,
    // never a partial list.
    if (!Need(2 * (static_cast<size_t>(count) + 1))) return table;
    table.targets.reserve(count);
    for (int i = 0; i < count; ++i) table.targets.push_back(U16());
    table.block_end = U16();
    return table;
}

}  // namespace velt
