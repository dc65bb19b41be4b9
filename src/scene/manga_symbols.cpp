/*
 * Runs up to kSlots animated symbols, each a small byte program compiled from a named block of
 * definition lines. Start looks the block up through the links, compiles it, loads its pictures
 * (cutting sheets into cells) and resets the program. Run steps each active slot a few commands
 * per frame, honouring per-slot waits, and Draw renders the slots of one layer with their
 * secondary pictures, plain zoom and rotation, or a perspective turn. One waitWord_ shared by all
 * slots records whether a script waits for a symbol; halting or ending any slot clears it. End
 * frees a slot's pictures and may start its chained symbol.
 */
#include "scene/manga_symbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/sjis.h"

namespace velt {

namespace {

// Angles are kept in 256 steps per turn; for example 64 steps gives pi/2.
constexpr double kStep = std::numbers::pi / 128.0;  // 256 steps per turn

// Brings any int into 0..255, negatives included: -1 becomes 255 and 300 becomes 44.
int Wrap256(int v) {
    return ((v % 256) + 256) % 256;
}

}  // namespace

MangaSymbols::MangaSymbols(MediaLayer& media, MangaSymbolLinks links)
    : media_(media), links_(std::move(links)) {}

// Each slot's images and pixel buffers are released with the object.
MangaSymbols::~MangaSymbols() {
    for (Slot& s : slots_) FreePictures(s);
}

// Out-of-range slots get a reference to a static empty string, so the result is always valid to
// read.
const std::string& MangaSymbols::runningName(int slot) const {
    static const std::string kNone;
    return slot >= 0 && slot < kSlots ? slots_[static_cast<size_t>(slot)].name : kNone;
}

const std::string& MangaSymbols::savedName(int slot) const {
    static const std::string kNone;
    return slot >= 0 && slot < kSlots ? slots_[static_cast<size_t>(slot)].savedName : kNone;
}

// Returns a copy of the slot's state; an out-of-range slot gives a default-constructed view.
MangaSymbols::SlotView MangaSymbols::view(int slot) const {
    SlotView v;
    if (slot < 0 || slot >= kSlots) return v;
    const Slot& s = slots_[static_cast<size_t>(slot)];
    v.state = s.state;
    v.picture = s.picture, v.x = s.x, v.y = s.y, v.opacity = s.opacity, v.zoom = s.zoom;
    v.rotation = s.rotation, v.turnY = s.turnY, v.turnX = s.turnX, v.distance = s.distance;
    v.anchorX = s.anchorX, v.anchorY = s.anchorY, v.layer = s.layer, v.wait = s.wait;
    v.pictureCount = static_cast<int>(s.pictures.size());
    v.secondaries = s.secondaries;
    v.registers = s.registers;
    return v;
}

// ---------------------------------------------------------------- starting and ending

void MangaSymbols::FreePictures(Slot& s) {
    // Both the image and the pixel buffer behind it are released; the buffer is what MakeImages
    // rebuilds images from.
    for (Picture& p : s.pictures) {
        if (p.image >= 0) media_.DeleteImage(p.image);
        if (p.pixels >= 0) media_.DeletePixelBuffer(p.pixels);
    }
    s.pictures.clear();
    // Resetting the shown picture makes the next off-memory draw load its picture again.
    s.offMemShown = 0;
}

// Zoom and distance 1000 mean a scale of 1; the name, state, program, tables and registers are
// left as they are.
void MangaSymbols::ResetSlot(Slot& s) {
    FreePictures(s);
    s.picture = 0;
    s.x = s.y = 0;
    s.opacity = 255;
    s.zoom = 1000;
    s.rotation = s.turnY = s.turnX = 0;
    s.distance = 1000;
    s.frameTime = 2;
    s.layer = 1;
    s.abs2 = false;
    s.secondaries = {};
}

// Without a picture loader nothing loads; on failure the slot's report link receives "GRA:" plus
// the name and a fixed suffix.
bool MangaSymbols::LoadPicture(Picture& p) {
    if (!links_.loadPicture) return false;
    p.pixels = links_.loadPicture(p.name);
    if (p.pixels < 0) {
        if (links_.report) links_.report("GRA:" + p.name + " \x82\xaa\x82\xc8\x82\xa2");
        return false;
    }
    // The pixel buffer is kept alongside the image so images can be remade later.
    media_.GetPixelBufferSize(p.pixels, &p.width, &p.height);
    p.image = media_.CreateImageFromPixels(p.pixels);
    return true;
}

// Pictures are numbered from 1 in load order, and the kSymbolPicturesMax cap counts across all
// loads, so extra loads or cells are dropped.
void MangaSymbols::LoadPictures(Slot& s, const std::vector<SymbolPictureLoad>& loads) {
    for (const SymbolPictureLoad& load : loads) {
        if (s.pictures.size() >= static_cast<size_t>(kSymbolPicturesMax)) break;
        Picture sheet;
        sheet.name = SjisUpper(load.name);
        // A whole picture is loaded now unless the slot is off-memory; then only the name is
        // recorded and DrawSlot loads it when shown.
        if (load.columns <= 0) {
            if (!s.offMem) LoadPicture(sheet);
            s.pictures.push_back(std::move(sheet));
            continue;
        }
        // A sheet is cut into equal cells, numbered row by row, and then released.
        const bool loaded = LoadPicture(sheet);
        // Cell size is the sheet size divided evenly: a 256x128 sheet with 4 columns and 2 rows
        // gives 64x64 cells, and cell 5 is cut from (64,64).
        const int cw = loaded ? sheet.width / load.columns : 0;
        const int ch = loaded ? sheet.height / load.rows : 0;
        for (int n = 0; n < load.columns * load.rows; ++n) {
            if (s.pictures.size() >= static_cast<size_t>(kSymbolPicturesMax)) break;
            Picture cell;
            cell.name = sheet.name;
            // A sheet that failed to load still adds empty cells, so later picture numbers keep
            // their positions; drawing skips cells without an image.
            if (cw > 0 && ch > 0) {
                cell.pixels = media_.CreatePixelBuffer(cw, ch);
                if (cell.pixels >= 0) {
                    media_.BlitPixelBuffer(sheet.pixels, (n % load.columns) * cw,
                                           (n / load.columns) * ch, cw, ch, cell.pixels, 0, 0);
                    cell.width = cw;
                    cell.height = ch;
                    cell.image = media_.CreateImageFromPixels(cell.pixels);
                }
            }
            s.pictures.push_back(std::move(cell));
        }
        // The whole sheet is released once cut; each cell owns its own buffer.
        if (sheet.image >= 0) media_.DeleteImage(sheet.image);
        if (sheet.pixels >= 0) media_.DeletePixelBuffer(sheet.pixels);
    }
}

// abs anchors the symbol at the origin; face uses the centre of the sprite's part when it has one;
// top or face without a part uses the body's horizontal centre at its top. When no sprite geometry
// is available, the anchor stays unchanged.
void MangaSymbols::ApplyType(Slot& s, int slot, const SymbolTypeWords& type) {
    if (type.abs) {
        s.anchorX = s.anchorY = 0;
    } else if (type.face || type.top) {
        const std::optional<SymbolSpriteGeometry> g =
            links_.sprite ? links_.sprite(slot) : std::nullopt;
        if (g) {
            if (type.face && g->hasPart) {
                s.anchorX = g->x + g->partX + g->partWidth / 2;
                s.anchorY = g->y + g->partY + g->partHeight / 2;
            } else {
                s.anchorX = g->x + g->bodyWidth / 2;
                s.anchorY = g->y;
            }
        }
    }
    // Both words set the shared waitWord_, and click wins when both are given.
    if (type.devote) waitWord_ = symbol_wait::kDevote;
    if (type.click) waitWord_ = symbol_wait::kClick;
}

// Out-of-range slots are ignored. An empty name ends the slot, starting its chain, but only if the
// slot is active or still named.
void MangaSymbols::Start(std::string_view name, int slot, bool runToEnd) {
    if (slot < 0 || slot >= kSlots) return;
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (name.empty()) {
        if (s.state != SlotState::kIdle || !s.name.empty()) EndSlot(slot, true);
        return;
    }
    const std::string upper = SjisUpper(name);
    // Starting the symbol already running in this slot does nothing, so repeated calls do not
    // restart it.
    if (upper == s.name && s.state != SlotState::kIdle) return;
    s.name = upper;

    std::vector<std::string> lines;
    std::string file;
    // The name is already stored here, so a failed definition load or lookup leaves it set with
    // the slot otherwise unchanged.
    if (!links_.loadDefinitions || !links_.loadDefinitions(lines, file)) return;
    const bool skip = links_.skipEffects && links_.skipEffects();
    const std::optional<SymbolBlock> block = FindSymbolBlock(lines, upper, skip);
    if (!block) return;

    // The old program, off-memory flag and chain are cleared before compiling.
    s.program.clear();
    s.offMem = false;
    s.chain.clear();
    const CompiledSymbol c = CompileSymbol(block->lines, block->firstLine);
    for (const SymbolCompileError& e : c.errors)
        if (links_.report) links_.report(SymbolErrorText(file, e));

    ApplyType(s, slot, c.type);
    // Set before LoadPictures because it decides whether whole pictures are loaded now or at draw
    // time.
    s.offMem = c.type.offMem;
    if (c.resetBeforePictures) ResetSlot(s);
    // Only a symbol that gives pictures makes the slot running; without them the slot keeps its
    // previous state, so an idle slot stays idle and Run skips it.
    if (c.picturesGiven) {
        LoadPictures(s, c.pictures);
        s.state = SlotState::kRunning;
    }
    if (c.soundsGiven) s.sounds = c.sounds;
    // Only tables the symbol defines are replaced, each restarting at its first value.
    for (size_t t = 0; t < c.tables.size(); ++t) {
        if (!c.tables[t]) continue;
        s.tables[t] = {c.tables[t]->values, 0, c.tables[t]->loopPosition};
    }
    s.chain = c.chain;
    s.program = c.program;
    s.pc = 0;
    s.wait = 0;
    s.loops = {};
    if (c.type.back) s.layer = 0;
    s.abs2 = c.type.abs2;
    // A cont symbol leaves the previously saved name in place.
    if (!c.type.cont) s.savedName = upper;

    if (!runToEnd) return;
    // Steps without frame waits until the shared wait word is cleared by a halt or an end, the
    // slot stops running, or kRunToEndRounds steps have passed; with no wait word set nothing is
    // run.
    for (int round = 0; round < kRunToEndRounds && waitWord_ != symbol_wait::kNone; ++round) {
        if (s.state != SlotState::kRunning) break;
        s.wait = 0;
        Step(slot);
    }
}

// Clears the shared wait word whatever slot ends, and switches trembling off through the link if
// this slot had it on.
void MangaSymbols::EndSlot(int slot, bool startChain) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    waitWord_ = symbol_wait::kNone;
    if (s.trembling && links_.tremble) links_.tremble(false);
    s.trembling = false;
    FreePictures(s);
    s.state = SlotState::kIdle;
    s.program.clear();
    s.pc = 0;
    // An ended symbol is neither shown again by a load nor kept from starting again.
    s.name.clear();
    s.savedName.clear();
    // The chain is taken out before Start so the restarted slot does not see it; the chained
    // symbol starts without running to its end.
    std::string chain = std::exchange(s.chain, {});
    if (startChain && !chain.empty()) Start(chain, slot, false);
}

// A valid slot ends with its chain started; -1 ends every slot without starting chains; any other
// value is ignored.
void MangaSymbols::End(int slot) {
    if (slot >= 0 && slot < kSlots) {
        EndSlot(slot, true);
        return;
    }
    if (slot != -1) return;
    for (int i = 0; i < kSlots; ++i) EndSlot(i, false);
}

// Rebuilds every picture's image from its kept pixel buffer, as after the display device was lost;
// pictures without pixels get -1.
void MangaSymbols::MakeImages() {
    for (Slot& s : slots_)
        for (Picture& p : s.pictures)
            p.image = p.pixels >= 0 ? media_.CreateImageFromPixels(p.pixels) : -1;
}

// ---------------------------------------------------------------- running

void MangaSymbols::Run(int framesLate) {
    // Catches up on up to 60 late frames by running extra rounds: framesLate 3 gives 4 rounds.
    const int rounds = 1 + std::clamp(framesLate, 0, 60);
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kSlots; ++i) {
            Slot& s = slots_[static_cast<size_t>(i)];
            if (s.state == SlotState::kIdle) continue;
            // A slot proceeds only in the round where its wait drops to 0: a wait of 1 runs now, a
            // wait of 2 only counts down.
            if (s.wait > 0 && --s.wait > 0) continue;
            // At most kInstructionsPerFrame commands per slot per round, stopping early when a
            // command yields.
            for (int n = 0; n < kInstructionsPerFrame && s.state == SlotState::kRunning; ++n)
                if (Step(i)) break;
        }
    }
}

// Symbols count as still only when none is running, no halted one is still counting down a wait,
// and nobody waits on the shared word.
bool MangaSymbols::Still() const {
    for (const Slot& s : slots_) {
        if (s.state == SlotState::kRunning) return false;
        if (s.state == SlotState::kHalted && s.wait > 0) return false;
    }
    return waitWord_ == symbol_wait::kNone;
}

// Runs whole frames until the shared wait word is cleared, bounded by kRunToEndRounds.
void MangaSymbols::Skip() {
    for (int n = 0; n < kRunToEndRounds && waitWord_ != symbol_wait::kNone; ++n) Run(0);
}

// Values are returned in order, and after the last one the cursor jumps to the loop position:
// values {5,6,7} with loop position 1 give 5,6,7,6,7,6 and so on. An empty table yields 0.
int MangaSymbols::NextTableValue(Slot& s, int t) {
    TableState& table = s.tables[static_cast<size_t>(t)];
    if (table.values.empty()) return 0;
    const int n = static_cast<int>(table.values.size());
    if (table.cursor < 0 || table.cursor >= n) table.cursor = 0;
    const int value = table.values[static_cast<size_t>(table.cursor)];
    if (++table.cursor >= n) table.cursor = std::clamp(table.loopPosition, 0, n - 1);
    return value;
}

// A table (0-9) or a register (10 + r).
int MangaSymbols::Reference(Slot& s, int code) {
    // Any code outside both ranges yields 0.
    if (code >= 0 && code < kSymbolTables) return NextTableValue(s, code);
    if (code >= 10 && code < 10 + kSymbolRegisters)
        return s.registers[static_cast<size_t>(code - 10)];
    return 0;
}

// Runs one command and returns true when the slot should stop for this frame (new picture, wait,
// endless-loop pass, halt, yield or end); false lets Run go on to the next command.
bool MangaSymbols::Step(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    const std::vector<uint8_t>& p = s.program;
    // Operands past the end of the program read as 0; the end command follows.
    auto byte = [&]() -> int { return s.pc < p.size() ? p[s.pc++] : 0; };
    // Sign-extends one byte, so 0xFF reads as -1.
    auto sbyte = [&]() -> int { return static_cast<int8_t>(static_cast<uint8_t>(byte())); };
    // Little-endian signed 16 bits: bytes 0x34, 0x12 read as 0x1234, and 0xFF, 0xFF as -1.
    auto word = [&]() -> int {
        const int lo = byte();
        const int hi = byte();
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    };
    // The three forms of a command: set (1- or 2-byte operand), add (signed), from a reference.
    auto value = [&](int form, int size, int current) -> int {
        if (form == 0) return size == 1 ? byte() : word();
        if (form == 1) return current + (size == 1 ? sbyte() : word());
        // The reference form reads a one-byte table or register code whatever the operand size.
        return Reference(s, byte());
    };
    // Running off the end of the program ends the slot and starts its chain.
    if (s.pc >= p.size()) {
        End(slot);
        return true;
    }
    const int op = byte();
    using namespace symbol_op;
    // Changing the picture always waits frameTime frames, which paces the animation.
    if (op >= kPicture && op < kPicture + 3) {
        s.picture = value(op - kPicture, 1, s.picture);
        s.wait = s.frameTime;
        return true;
    }
    if (op >= kX && op < kX + 3) {
        s.x = value(op - kX, 2, s.x);
    } else if (op >= kY && op < kY + 3) {
        s.y = value(op - kY, 2, s.y);
    } else if (op >= kOpacity && op < kOpacity + 3) {
        s.opacity = std::clamp(value(op - kOpacity, 1, s.opacity), 0, 255);
    } else if (op >= kRotation && op < kRotation + 3) {
        s.rotation = Wrap256(value(op - kRotation, 1, s.rotation));
    } else if (op == kWait) {
        const int n = byte();
        // A wait of 0 means one picture's frame time.
        s.wait = n == 0 ? s.frameTime : n;
        return true;
    } else if (op == kFrameTime) {
        s.frameTime = byte();
    } else if (op == kLoopStart || op == kLoop2Start) {
        // Two independent loop levels; the body starts right after the two-byte counter.
        Loop& l = s.loops[op == kLoopStart ? 0 : 1];
        l.counter = word();
        l.start = s.pc;
    } else if (op == kLoopEnd || op == kLoop2End) {
        Loop& l = s.loops[op == kLoopEnd ? 0 : 1];
        // A counter of 0 or less loops forever but yields on each pass so Run cannot spin.
        if (l.counter <= 0) {
            s.pc = l.start;
            return true;  // an endless loop yields at every pass
        }
        // A counter of 3 runs the body three times: 2 and 1 jump back, 0 falls through.
        if (--l.counter > 0) s.pc = l.start;
    } else if (op >= kZoom && op < kZoom + 3) {
        s.zoom = value(op - kZoom, 2, s.zoom);
    } else if (op == kHalt) {
        // A halted slot stops stepping but is still drawn, and it clears the shared wait word.
        waitWord_ = symbol_wait::kNone;
        s.state = SlotState::kHalted;
        return true;
    } else if (op == kYield) {
        return true;
    } else if (op == kLayer) {
        s.layer = byte() != 0 ? 1 : 0;
    } else if (op == kTremble) {
        const bool on = byte() != 0;
        s.trembling = on;
        if (links_.tremble) links_.tremble(on);
    } else if (op == kSound) {
        const int n = byte();
        // Sound numbers are 1-based into the symbol's sound list; empty names and numbers out of
        // range play nothing.
        if (n >= 1 && n <= static_cast<int>(s.sounds.size()) && links_.playSound &&
            !s.sounds[static_cast<size_t>(n - 1)].empty())
            links_.playSound(s.sounds[static_cast<size_t>(n - 1)]);
    } else if (op >= kRegister && op < kRegister + 3) {
        const int r = byte();
        const int form = op - kRegister;
        const int current =
            r >= 0 && r < kSymbolRegisters ? s.registers[static_cast<size_t>(r)] : 0;
        // Unlike the other commands, the add form reads a 16-bit word; operands are read even for
        // a bad register so the program stays aligned.
        const int v = form == 2 ? Reference(s, byte()) : form == 1 ? current + word() : word();
        if (r >= 0 && r < kSymbolRegisters) s.registers[static_cast<size_t>(r)] = v;
    } else if (op == kSecondary) {
        // All six words are read before the index check so a bad index still leaves the program
        // counter on the next command.
        const int k = byte();
        std::array<int, 6> v{};
        for (int& x : v) x = word();
        if (k < 0 || k >= kSymbolSecondaries) return false;
        Secondary& sec = s.secondaries[static_cast<size_t>(k)];
        std::array<int*, 6> fields{&sec.picture, &sec.x,    &sec.y,
                                   &sec.opacity, &sec.zoom, &sec.rotation};
        for (size_t i = 0; i < fields.size(); ++i) {
            const int x = v[i];
            // Each field is left alone, taken from a table or register, or set to the literal
            // value, depending on which range the word falls in.
            if (x == kSecondaryUnchanged) continue;
            if (x >= kSecondaryFromTable && x < kSecondaryFromTable + kSymbolTables)
                *fields[i] = NextTableValue(s, x - kSecondaryFromTable);
            else if (x >= kSecondaryFromRegister && x < kSecondaryFromRegister + kSymbolRegisters)
                *fields[i] = s.registers[static_cast<size_t>(x - kSecondaryFromRegister)];
            else
                *fields[i] = x;
        }
        // Opacity is clamped after all fields are set, since table and register values can be
        // anything.
        sec.opacity = std::clamp(sec.opacity, 0, 255);
    } else if (op >= kTurnY && op < kTurnY + 3) {
        s.turnY = Wrap256(value(op - kTurnY, 1, s.turnY));
    } else if (op >= kTurnX && op < kTurnX + 3) {
        s.turnX = Wrap256(value(op - kTurnX, 1, s.turnX));
    } else if (op == kDistance) {
        s.distance = word();
    } else {
        // The end command, or a byte no command has.
        End(slot);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- drawing

void MangaSymbols::DrawPicture(const Picture& p, int cx, int cy, int zoom, int rotation,
                               int opacity) {
    // The picture is drawn centred on (cx, cy): a 64x32 picture at (100,100) unscaled starts at
    // (68,84). Scaled or rotated pictures use zoom/1000 as the factor and steps times kStep as the
    // angle.
    if (p.image < 0 || opacity <= 0) return;
    media_.SetBlendMode(0, std::clamp(opacity, 0, 255));
    if (zoom == 1000 && Wrap256(rotation) == 0)
        media_.DrawImage(cx - p.width / 2, cy - p.height / 2, p.image, true);
    else
        media_.DrawImageRotated(cx, cy, zoom / 1000.0, Wrap256(rotation) * kStep, p.image, true);
}

// The caller checks that the picture number is valid. The half-size follows zoom: a width of 200
// at zoom 1000 gives w = 100.
void MangaSymbols::DrawTurned(Slot& s, int x0, int y0) {
    const size_t index = static_cast<size_t>(s.picture - 1);
    const Picture& front = s.pictures[index];
    if (front.image < 0 || s.opacity <= 0) return;
    const double w = front.width * static_cast<double>(s.zoom) / 2000.0;
    const double h = front.height * static_cast<double>(s.zoom) / 2000.0;
    const double a = s.rotation * kStep, b = s.turnY * kStep, c = s.turnX * kStep;
    // A distance of 0 is treated as 1 so the perspective division stays defined.
    const double d = s.distance == 0 ? 1.0 : static_cast<double>(s.distance);
    const double cx = x0 + s.anchorX + s.x, cy = y0 + s.anchorY + s.y;
    const double corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    int px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        // In the picture plane, then about the vertical axis, then about the horizontal one.
        const double x1 = corners[i][0] * std::cos(a) - corners[i][1] * std::sin(a);
        const double y1 = corners[i][0] * std::sin(a) + corners[i][1] * std::cos(a);
        const double x2 = x1 * std::cos(b);
        const double z2 = x1 * std::sin(b);
        const double y3 = y1 * std::cos(c) - z2 * std::sin(c);
        const double z3 = y1 * std::sin(c) + z2 * std::cos(c);
        // Each corner is scaled by (d + z3)/d, so corners turned towards positive depth spread out
        // and the others shrink.
        px[i] = static_cast<int>(std::lround(cx + (d + z3) * x2 / d));
        py[i] = static_cast<int>(std::lround(cy + (d + z3) * y3 / d));
    }
    // Corners start as top-left, top-right, bottom-right, bottom-left, so a turn past a quarter
    // swaps their order on that axis.
    const bool mirroredX = px[0] > px[1];
    const bool mirroredY = py[0] > py[3];
    const bool hasBack = index + 1 < s.pictures.size() && s.pictures[index + 1].image >= 0;
    std::array<int, 4> order{0, 1, 2, 3};
    const Picture* picture = &front;
    // When exactly one axis is flipped, the following picture is shown as the back face, with
    // corners reordered so it appears unmirrored.
    if (hasBack && mirroredX != mirroredY) {
        picture = &s.pictures[index + 1];
        order = mirroredX ? std::array<int, 4>{1, 0, 3, 2} : std::array<int, 4>{3, 2, 1, 0};
    } else if (hasBack && mirroredX && mirroredY) {
        order = {2, 3, 0, 1};
    }
    media_.SetBlendMode(0, std::clamp(s.opacity, 0, 255));
    media_.DrawImageQuad(px[order[0]], py[order[0]], px[order[1]], py[order[1]], px[order[2]],
                         py[order[2]], px[order[3]], py[order[3]], picture->image, true);
}

// Secondary pictures are drawn before the main one, so they appear beneath it.
void MangaSymbols::DrawSlot(Slot& s, int x0, int y0) {
    const int count = static_cast<int>(s.pictures.size());
    for (const Secondary& sec : s.secondaries) {
        if (sec.picture <= 0 || sec.picture > count) continue;
        const Picture& p = s.pictures[static_cast<size_t>(sec.picture - 1)];
        if (p.image < 0 || sec.opacity <= 0) continue;
        // With abs2, secondaries are drawn by their top-left corner at a fixed offset, ignoring
        // the anchor, zoom and rotation.
        if (s.abs2) {
            media_.SetBlendMode(0, sec.opacity);
            media_.DrawImage(x0 + sec.x, y0 + sec.y, p.image, true);
        } else {
            DrawPicture(p, x0 + s.anchorX + sec.x, y0 + s.anchorY + sec.y, sec.zoom, sec.rotation,
                        sec.opacity);
        }
    }
    // Picture numbers are 1-based; 0 or a number past the loaded pictures draws no main picture.
    if (s.picture <= 0 || s.picture > count) return;
    // Off-memory slots keep only the shown picture loaded: on a change the previous one is
    // released and the new one loaded.
    if (s.offMem && s.offMemShown != s.picture) {
        if (s.offMemShown > 0 && s.offMemShown <= count) {
            Picture& old = s.pictures[static_cast<size_t>(s.offMemShown - 1)];
            if (old.image >= 0) media_.DeleteImage(old.image);
            if (old.pixels >= 0) media_.DeletePixelBuffer(old.pixels);
            old.image = old.pixels = -1;
        }
        Picture& shown = s.pictures[static_cast<size_t>(s.picture - 1)];
        if (shown.pixels < 0) LoadPicture(shown);
        s.offMemShown = s.picture;
    }
    // Any turn about either axis switches to the perspective quad path, which ignores the plain
    // rotation draw.
    if (Wrap256(s.turnY) != 0 || Wrap256(s.turnX) != 0) {
        DrawTurned(s, x0, y0);
        return;
    }
    DrawPicture(s.pictures[static_cast<size_t>(s.picture - 1)], x0 + s.anchorX + s.x,
                y0 + s.anchorY + s.y, s.zoom, s.rotation, s.opacity);
}

// Only active slots on the given layer are drawn, in slot order; the blend mode is set back to
// opaque afterwards.
void MangaSymbols::Draw(int layer, int x0, int y0) {
    bool drew = false;
    for (Slot& s : slots_) {
        if (s.state == SlotState::kIdle || s.layer != layer) continue;
        DrawSlot(s, x0, y0);
        drew = true;
    }
    if (drew) media_.SetBlendMode(0, 255);
}

}  // namespace velt
