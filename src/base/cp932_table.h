// The CP932 double-byte table (private to cp932.cpp and its test).
#pragma once

#include <cstdint>

namespace velt {

inline constexpr int kCp932Leads = 60;    // 0x81-0x9F and 0xE0-0xFC
inline constexpr int kCp932Trails = 189;  // 0x40-0xFC
extern const uint16_t kCp932DoubleByte[kCp932Leads * kCp932Trails];

}  // namespace velt
