// The engine image decoder on untrusted bytes, against a plain decoder of the format. Every input
// is tried two ways:
// - as a picture entry: what the header check accepts decodes exactly as the plain decoder
//   decodes it, or fails where that one fails;
// - as a first-stage stream (the bytes after the 16 header bytes) decoded into an output that
//   ends where one of its tokens ends, or a few bytes before or after. The two header bytes the
//   format leaves unread pick the token, so that outputs fill at every token, at every position
//   of a group of eight, with any amount of data left over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/image_codec.h"
#include "support/reference_image_decoder.h"

namespace {

// Large pictures and long streams decode the same way as small ones, only slower (twice, the
// plain decoder being slow): keep the runs quick.
constexpr size_t kMaxPixelBytes = size_t{1} << 16;
constexpr size_t kMaxStreamOutput = size_t{1} << 16;

void DecodeEntry(std::span<const uint8_t> entry) {
    auto header = velt::ReadEngineImageHeader(entry);
    if (!header || header->PixelBytes() > kMaxPixelBytes) return;
    auto image = velt::DecodeEngineImage(entry);
    auto expected = velt::testing_support::ReferenceDecodeEntry(entry, *header);
    if (image.has_value() != expected.has_value()) __builtin_trap();
    if (image && image->pixels != *expected) __builtin_trap();
}

void DecodeStream(std::span<const uint8_t> input) {
    if (input.size() < velt::kEngineImageHeaderSize) return;
    auto stream = input.subspan(velt::kEngineImageHeaderSize);
    std::vector<size_t> tokenEnds;
    velt::testing_support::ReferenceLzDecode(stream, kMaxStreamOutput, &tokenEnds);
    if (tokenEnds.empty()) return;
    unsigned pick = input[0] | input[1] << 8;
    size_t target = tokenEnds[(pick >> 4) % tokenEnds.size()];
    size_t offset = pick & 15;  // 8 means the token's end
    target = target + offset > 8 ? target + offset - 8 : 1;
    auto expected = velt::testing_support::ReferenceLzDecode(stream, target);
    // Exactly the size of the output, so that a write past it is caught.
    std::vector<uint8_t> out(target);
    bool ok = velt::LzDecompress(stream, out);
    if (ok != expected.has_value()) __builtin_trap();
    if (ok && out != *expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    DecodeEntry(input);
    DecodeStream(input);
    return 0;
}
