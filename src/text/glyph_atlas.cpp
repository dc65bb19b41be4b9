/*
 * Renders Shift_JIS glyphs into two-plane cells (value, then alpha) and stores them in an atlas of
 * kAtlasCells equal cells. GlyphRenderer::Render picks one source box: the heart picture, a gaiji
 * picture or the font glyph. It copies that box into the value plane with grey levels scaled up,
 * then derives the alpha plane with four OutlineFilterPass passes. GlyphAtlas keeps its cells
 * either in owned memory or in anonymous memory that is filled from a file one cell at a time, on
 * the first Cell or MutableCell call. BuildAtlas renders each code of AtlasBuildCodes into its
 * cell at the atlas size.
 */
#include "text/glyph_atlas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velt {

// Single bytes 32..223 take cells 0..191, and each lead byte then takes 191 cells, trail 0x7F
// included. Example: 0x829F gives 192 + 1 × 191 + (0x9F − 0x40 = 95) = 478.
int AtlasCellIndex(uint16_t code) {
    if (code < 0x100) return code >= 32 && code <= 223 ? code - 32 : -1;
    int lead = code >> 8, trail = code & 0xFF;
    if (lead < 0x81 || lead > 0xF7 || trail < 0x40 || trail > 0xFE) return -1;
    return 192 + (lead - 0x81) * 191 + (trail - 0x40);
}

// The outermost rows and columns of dst are never written, so they keep what dst held. src and dst
// must be separate planes, because each output reads its neighbours from src.
void OutlineFilterPass(std::span<const uint8_t> src, std::span<uint8_t> dst, int width, int height,
                       int k) {
    const size_t plane = static_cast<size_t>(width) * height;
    if (width < 3 || height < 3 || src.size() < plane || dst.size() < plane) return;
    for (int y = 1; y < height - 1; ++y) {
        const uint8_t* up = src.data() + static_cast<size_t>(y - 1) * width;
        const uint8_t* mid = up + width;
        const uint8_t* down = mid + width;
        uint8_t* out = dst.data() + static_cast<size_t>(y) * width;
        for (int x = 1; x < width - 1; ++x) {
            // The sum is at most 2038: four halved corners of 127, four edges of 255, and twice a
            // centre of 255. Example with k = 512: one 255 pixel among zeros gives 510 × 512 >> 11
            // = 127 at its centre, 63 beside it and 31 diagonally.
            int sum = up[x - 1] / 2 + up[x] + up[x + 1] / 2 + mid[x - 1] + 2 * mid[x] + mid[x + 1] +
                      down[x - 1] / 2 + down[x] + down[x + 1] / 2;
            int product = k * sum;
            // From 0x80000 up, the shift would give 256 or more, hence the clamp. With k = 384 the
            // clamp starts at a sum of 1366.
            out[x] = product >= 0x80000 ? 255 : static_cast<uint8_t>(product >> 11);
        }
    }
}

void BuildOutlineAlpha(std::span<const uint8_t> value, std::span<uint8_t> alpha,
                       std::span<uint8_t> scratch, int width, int height) {
    // The passes alternate between scratch and alpha, so no pass reads the plane it writes. The
    // first pass gives sum / 4 and the next three give sum × 3 / 16, each spreading coverage one
    // pixel further out.
    OutlineFilterPass(value, scratch, width, height, 512);
    OutlineFilterPass(scratch, alpha, width, height, 384);
    OutlineFilterPass(alpha, scratch, width, height, 384);
    OutlineFilterPass(scratch, alpha, width, height, 384);
}

void GlyphRenderer::Render(uint16_t code, int size, std::span<uint8_t> cell) {
    const int s = settings_.baseSize;
    const CellSize cs = size == 0 ? AtlasCellSize(s) : SizedCellSize(size);
    const size_t planeBytes = cs.PlaneBytes();
    if (cs.width <= 0 || cs.height <= 0 || cell.size() < cs.CellBytes()) return;
    // Zeroing the cell keeps every pixel the box misses at 0, including the alpha border that the
    // filter never writes.
    std::fill(cell.begin(), cell.begin() + static_cast<ptrdiff_t>(cs.CellBytes()), 0);
    // Only raiseByThird faces use the raise. Example: base size 24 lifts atlas glyphs 8 rows,
    // while a sized glyph of 24 is lifted 3 rows.
    const int raise = size == 0 ? s / 3 : size / 8;
    const int pixels = size == 0 ? s : size;
    // The face is resized only when the size changes, so building a whole atlas sets the size
    // once.
    if (font_.pixelSize() != pixels) font_.SetPixelSize(pixels);
    font_.SetBold(settings_.bold);

    // The source: a box of grey values where 64 and above saturate, placed at (left, top).
    int boxW = 0, boxH = 0, left = 0, top = 0;
    std::vector<uint8_t> box;
    const GreyPicture* picture = pictures_ ? pictures_(code) : nullptr;
    // Without heartFromPicture, the heart code is drawn from the font even when the hook has a
    // picture for it.
    if (code == kHeartCode && !settings_.heartFromPicture) picture = nullptr;
    if (picture && code == kHeartCode && settings_.heartFromPicture) {
        // The heart picture's top-left 64 × 64 pixels resampled into the box the font gives ◆,
        // positions in tenths of a pixel.
        GreyGlyph diamond = font_.RenderGrey(SjisCodeToUnicode(kHeartCode));
        boxW = diamond.width;
        boxH = diamond.height;
        left = diamond.originX;
        top = 4;
        box.resize(static_cast<size_t>(boxW) * boxH);
        for (int i = 0; i < boxH; ++i) {
            for (int j = 0; j < boxW; ++j) {
                // o and e are positions in tenths of a source pixel over 0..640, so the box covers
                // 64 source pixels; fx and fy weight the right and lower neighbours. Example: boxW
                // = 20 and j = 3 give o = 96, so with fy = 0 the value takes 14 parts of pixel 9
                // and 6 parts of pixel 10. At returns 0 past the picture's edge.
                int o = j * 640 / boxW, e = i * 640 / boxH;
                int fx = o % 10, fy = e % 10;
                int v =
                    ((20 - fx - fy) * picture->At(o / 10, e / 10) +
                     fx * picture->At(o / 10 + 1, e / 10) + fy * picture->At(o / 10, e / 10 + 1)) /
                    20;
                box[static_cast<size_t>(i) * boxW + j] = static_cast<uint8_t>(v);
            }
        }
    } else if (picture && picture->width > 0 && picture->height > 0) {
        // Gaiji: nearest-pixel scaling to the cell less its margins.
        boxW = std::max(0, cs.width - 8);
        boxH = std::max(0, cs.height - 10);
        top = 4;
        box.resize(static_cast<size_t>(boxW) * boxH);
        for (int i = 0; i < boxH; ++i) {
            for (int j = 0; j < boxW; ++j) {
                box[static_cast<size_t>(i) * boxW + j] =
                    picture->At(picture->width * j / boxW, picture->height * i / boxH);
            }
        }
    } else if (char32_t cp = SjisCodeToUnicode(code); cp != 0) {
        GreyGlyph g = settings_.plain ? font_.RenderMono(cp) : font_.RenderGrey(cp);
        // A glyph whose rows, padded to 4 bytes, would take more than 65536 bytes is dropped and
        // leaves the cell blank. Example: 30 × 40 pads to 32 × 40 = 1280 bytes.
        const size_t paddedBytes = static_cast<size_t>((g.width + 3) & ~3) * g.height;
        if (g.width > 0 && g.height > 0 && paddedBytes <= 65536) {
            boxW = g.width;
            boxH = g.height;
            box = std::move(g.levels);
            left = g.originX;
            if (settings_.plain) {
                // Drawn as ordinary text at the canvas origin, rows placed from row 4 down.
                top = 4 + font_.Ascent() - g.originY;
            } else {
                top = font_.Ascent() - g.originY - settings_.yAdjust + 6;
                if (settings_.raiseByThird) top -= raise;
            }
        }
    }
    // Only top is clamped. A negative left, or rows and columns past the cell, are clipped by the
    // copy below.
    if (top < 0) top = 0;

    std::span<uint8_t> value = cell.subspan(0, planeBytes);
    std::span<uint8_t> alpha = cell.subspan(planeBytes, planeBytes);
    bool any = false;
    for (int i = 0; i < boxH; ++i) {
        int y = top + i;
        if (y < 0 || y >= cs.height) continue;
        for (int j = 0; j < boxW; ++j) {
            int x = left + j;
            if (x < 0 || x >= cs.width) continue;
            uint8_t g = box[static_cast<size_t>(i) * boxW + j];
            // Grey 64 and above becomes 255 and lower values are multiplied by 4, e.g. 40 becomes
            // 160 and 63 becomes 252.
            uint8_t v = g >= 64 ? 255 : static_cast<uint8_t>(g * 4);
            value[static_cast<size_t>(y) * cs.width + x] = v;
            any = any || v != 0;
        }
    }
    // An empty box or an all-zero copy leaves both planes zero and skips the filter.
    if (!any) return;
    if (settings_.plain) {
        // Plain text has no outline; its coverage is its opacity.
        std::copy(value.begin(), value.end(), alpha.begin());
        return;
    }
    // scratch_ is reused across calls and zeroed here, so the border the filter never writes reads
    // as zero.
    scratch_.assign(planeBytes, 0);
    BuildOutlineAlpha(value, alpha, scratch_, cs.width, cs.height);
}

// fd_ stays -1 and loaded_ stays empty, so LoadCell returns at once and cells are blank until they
// are rendered. data_ points past headerBytes zeros at the front of owned_.
std::unique_ptr<GlyphAtlas> GlyphAtlas::Allocate(CellSize cell, size_t headerBytes) {
    std::unique_ptr<GlyphAtlas> atlas(new GlyphAtlas());
    atlas->cell_ = cell;
    atlas->size_ = cell.CellBytes() * kAtlasCells;
    atlas->owned_.assign(headerBytes + atlas->size_, 0);
    atlas->data_ = atlas->owned_.data() + headerBytes;
    return atlas;
}

std::unique_ptr<GlyphAtlas> GlyphAtlas::MapFile(const std::string& path, size_t offset,
                                                CellSize cell, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GlyphAtlas> {
        if (error) *error = why;
        return nullptr;
    };
    const size_t need = cell.CellBytes() * kAtlasCells;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + path);
    struct stat st {};
    // The subtraction comes only after offset is known to fit, so a large offset cannot wrap
    // around.
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<size_t>(st.st_size) < offset ||
        static_cast<size_t>(st.st_size) - offset < need) {
        ::close(fd);
        return fail(path + " is shorter than its atlas");
    }
    // The cells are read from the file when first used, into untouched anonymous memory: a page
    // holds only what was drawn, where a mapping of the file would bring in its neighbours too.
    // A cell re-rendered in memory never reaches the file.
    void* base = ::mmap(nullptr, need, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        ::close(fd);
        return fail("cannot map " + path);
    }
    std::unique_ptr<GlyphAtlas> atlas(new GlyphAtlas());
    atlas->cell_ = cell;
    atlas->mapBase_ = base;
    atlas->mapLength_ = need;
    atlas->data_ = static_cast<uint8_t*>(base);
    atlas->size_ = need;
    // The file stays open for LoadCell, and the destructor closes it; no cell is marked read yet.
    atlas->fd_ = fd;
    atlas->fileOffset_ = offset;
    atlas->loaded_.assign(kAtlasCells, 0);
    return atlas;
}

GlyphAtlas::~GlyphAtlas() {
    if (mapBase_) ::munmap(mapBase_, mapLength_);
    if (fd_ >= 0) ::close(fd_);
}

// index must lie in 0..kAtlasCells − 1, which Cell and MutableCell ensure by returning early on
// −1. The cell is marked read before reading, so a failed or short read is not retried, and the
// unread tail keeps the zeros of the anonymous memory.
void GlyphAtlas::LoadCell(int index) const {
    if (fd_ < 0 || loaded_[static_cast<size_t>(index)]) return;
    loaded_[static_cast<size_t>(index)] = 1;
    const size_t bytes = cell_.CellBytes();
    uint8_t* out = data_ + static_cast<size_t>(index) * bytes;
    off_t at = static_cast<off_t>(fileOffset_ + static_cast<size_t>(index) * bytes);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, out + done, bytes - done, at + static_cast<off_t>(done));
        // pread leaves the descriptor's offset unchanged, so an interrupted read just repeats at
        // the same position.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a read error leaves the rest of the cell blank
        done += static_cast<size_t>(n);
    }
}

std::span<const uint8_t> GlyphAtlas::Cell(uint16_t code) const {
    int index = AtlasCellIndex(code);
    if (index < 0) return {};
    LoadCell(index);
    return {data_ + static_cast<size_t>(index) * cell_.CellBytes(), cell_.CellBytes()};
}

std::span<uint8_t> GlyphAtlas::MutableCell(uint16_t code) {
    int index = AtlasCellIndex(code);
    if (index < 0) return {};
    // Loading first means a cell redrawn in memory starts from the file's bytes, and its loaded
    // flag stops a later Cell from reading the file over the drawing.
    LoadCell(index);
    return {data_ + static_cast<size_t>(index) * cell_.CellBytes(), cell_.CellBytes()};
}

// The list holds 95 + 63 + 119 × 190 = 22768 codes. Codes 127..160 and trail 0x7F are left out, so
// their cells stay blank.
std::vector<uint16_t> AtlasBuildCodes() {
    std::vector<uint16_t> codes;
    for (int c = 32; c <= 126; ++c) codes.push_back(static_cast<uint16_t>(c));
    for (int c = 161; c <= 223; ++c) codes.push_back(static_cast<uint16_t>(c));
    for (int lead = 0x81; lead <= 0xF7; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    return codes;
}

void BuildAtlas(GlyphRenderer& renderer, GlyphAtlas& atlas) {
    // Every listed code has a cell, so MutableCell never returns an empty span here.
    for (uint16_t code : AtlasBuildCodes()) renderer.Render(code, 0, atlas.MutableCell(code));
}

}  // namespace velt
