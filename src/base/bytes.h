// Little-endian byte reading and writing with bounds checks. A reader that runs past its data
// stops, returns zeros and remembers the failure, so a decoder checks `ok()` once at the end of a
// structure instead of after every field.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data), size) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::span<const uint8_t> data() const { return data_; }

    // Moves to an absolute offset; an offset past the end fails the reader.
    bool Seek(size_t offset) {
        if (offset > data_.size()) return Fail();
        pos_ = offset;
        return true;
    }
    bool Skip(size_t n) {
        if (n > remaining()) return Fail();
        pos_ += n;
        return true;
    }

    uint8_t U8() {
        if (!Need(1)) return 0;
        return data_[pos_++];
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = static_cast<uint32_t>(data_[pos_]) |
                     (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                     (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                     (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }

    // A view of the next n bytes; an empty span and a failed reader when fewer remain.
    std::span<const uint8_t> Bytes(size_t n) {
        if (!Need(n)) return {};
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    // A fixed-size text field: n bytes, cut at the first 0.
    std::string FixedString(size_t n) {
        auto b = Bytes(n);
        size_t len = 0;
        while (len < b.size() && b[len] != 0) ++len;
        return std::string(reinterpret_cast<const char*>(b.data()), len);
    }
    // A 0-terminated text; fails when no terminator is found.
    std::string CString() {
        size_t end = pos_;
        while (end < data_.size() && data_[end] != 0) ++end;
        if (end >= data_.size()) {
            Fail();
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_.data() + pos_), end - pos_);
        pos_ = end + 1;
        return s;
    }

  private:
    bool Need(size_t n) {
        if (!ok_ || n > remaining()) return Fail();
        return true;
    }
    bool Fail() {
        ok_ = false;
        pos_ = data_.size();
        return false;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class ByteWriter {
  public:
    std::vector<uint8_t>& buffer() { return buf_; }
    const std::vector<uint8_t>& buffer() const { return buf_; }
    std::vector<uint8_t> Take() { return std::move(buf_); }
    size_t size() const { return buf_.size(); }

    void U8(uint8_t v) { buf_.push_back(v); }
    void U16(uint16_t v) {
        buf_.push_back(static_cast<uint8_t>(v));
        buf_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(std::span<const uint8_t> b) { buf_.insert(buf_.end(), b.begin(), b.end()); }
    void Bytes(std::string_view s) { buf_.insert(buf_.end(), s.begin(), s.end()); }
    // Writes text into a field of n bytes, cut to fit and padded with zeros.
    void FixedString(std::string_view s, size_t n) {
        size_t len = s.size() < n ? s.size() : n;
        Bytes(s.substr(0, len));
        buf_.insert(buf_.end(), n - len, 0);
    }
    void CString(std::string_view s) {
        Bytes(s);
        U8(0);
    }
    void Zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    // Overwrites 4 bytes at an offset already written.
    void PatchU32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) buf_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
    }
    void PatchU16(size_t offset, uint16_t v) {
        buf_.at(offset) = static_cast<uint8_t>(v);
        buf_.at(offset + 1) = static_cast<uint8_t>(v >> 8);
    }

  private:
    std::vector<uint8_t> buf_;
};

inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace velt
