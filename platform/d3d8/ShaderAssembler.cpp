// vs.1.1 and ps.1.4 into ARB programs.
#include "ShaderAssembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace d3d8 {

namespace {

// ---------------------------------------------------------------------------
// Shared reading: lines without comments ("//" and ";" start one), split into
// an opcode and comma-separated operands, all lower-cased.
struct Line {
    // Counted from 1 within the assembly text, with blank and comment lines included, so it fits
    // what the writer sees.
    int number;
    std::string op;
    std::vector<std::string> operands;
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// "MAD r0, r1, c[a0.x + 4], r2 ; note" becomes op "mad" with operands "r0", "r1", "c[a0.x+4]" and
// "r2". Lines with nothing left are dropped, so the first entry is the first real instruction.
bool SplitLines(const char* text, size_t length, std::vector<Line>* lines, std::string* error) {
    size_t i = 0;
    int number = 0;
    while (i < length) {
        ++number;
        std::string raw;
        while (i < length && text[i] != '\n') {
            if (text[i] == '\0') {
                *error = "line " + std::to_string(number) + ": NUL in the program";
                return false;
            }
            raw.push_back(text[i++]);
        }
        // Steps over the newline. On a last line without one this goes one past length, which
        // still ends the outer loop.
        ++i;
        // Comments are cut before the operands are split, so commas inside them do not count.
        size_t cut = raw.find("//");
        if (cut != std::string::npos) raw.resize(cut);
        cut = raw.find(';');
        if (cut != std::string::npos) raw.resize(cut);
        // From here on the text is lower case, and the register, opcode and modifier comparisons
        // below depend on it. Trimming also removes the carriage return of a CR LF line end.
        std::string s = Trim(Lower(raw));
        if (s.empty()) continue;
        Line line;
        line.number = number;
        size_t sp = 0;
        while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp])))
            ++sp;
        line.op = s.substr(0, sp);
        std::string rest = Trim(s.substr(sp));
        if (!rest.empty()) {
            size_t start = 0;
            for (;;) {
                // Each comma closes one operand. A doubled or trailing comma leaves an empty
                // piece, which is refused further down rather than skipped.
                size_t comma = rest.find(',', start);
                std::string operand = Trim(rest.substr(start, comma == std::string::npos ? std::string::npos
                                                                                           : comma - start));
                // Blanks inside an operand ("c[a0.x + 4]") carry no meaning.
                std::string packed;
                for (char c : operand)
                    if (!std::isspace(static_cast<unsigned char>(c))) packed.push_back(c);
                if (packed.empty()) {
                    *error = "line " + std::to_string(number) + ": empty operand";
                    return false;
                }
                line.operands.push_back(packed);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        lines->push_back(line);
    }
    return true;
}

// Reads unsigned decimal digits from `*at` and moves it behind them. On failure neither output
// changes. Callers compare the new position with the string's length to reject trailing text.
bool ReadInt(const std::string& s, size_t* at, int* value) {
    size_t i = *at;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i] - '0');
        // Stops long digit strings before they can overflow; the register limits checked later lie
        // far below this.
        if (v > 100000) return false;
        ++i;
    }
    *value = static_cast<int>(v);
    *at = i;
    return true;
}

// Swizzle letters xyzw or rgba into component numbers; a shorter swizzle
// repeats its last letter.
bool ReadSwizzle(const std::string& s, int out[4]) {
    if (s.empty() || s.size() > 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        // Past the end the last letter is reused: "y" reads as yyyy and "xy" as xyyy.
        const char c = s[i < s.size() ? i : s.size() - 1];
        const char* at = std::strchr("xyzw", c);
        const char* colour = std::strchr("rgba", c);
        // strchr matches its list's terminator for a NUL character, hence the separate test. Each
        // letter is judged alone, from either letter set.
        if (c == '\0' || (!at && !colour)) return false;
        out[i] = at ? static_cast<int>(at - "xyzw") : static_cast<int>(colour - "rgba");
    }
    return true;
}

// A write mask: letters in order, none twice.
bool ReadMask(const std::string& s, int* mask) {
    if (s.empty() || s.size() > 4) return false;
    int m = 0, last = -1;
    for (char c : s) {
        const char* at = std::strchr("xyzw", c);
        const char* colour = std::strchr("rgba", c);
        if (c == '\0' || (!at && !colour)) return false;
        const int k = at ? static_cast<int>(at - "xyzw") : static_cast<int>(colour - "rgba");
        // Component numbers must rise, so "xz" passes, while "zx" and "xx" fail.
        if (k <= last) return false;
        last = k;
        // One bit per component: x is 1, y is 2, z is 4 and w is 8, so "xz" gives 5.
        m |= 1 << k;
    }
    *mask = m;
    return true;
}

std::string MaskText(int mask) {
    // A full mask is written as no suffix at all; any other gets its letters in xyzw order.
    if (mask == 15) return "";
    std::string s = ".";
    for (int k = 0; k < 4; ++k)
        if (mask & (1 << k)) s.push_back("xyzw"[k]);
    return s;
}

std::string SwizzleText(const int swz[4]) {
    // The identity order needs no suffix. Otherwise all four letters are written out, so a
    // shortened ".y" appears as ".yyyy".
    if (swz[0] == 0 && swz[1] == 1 && swz[2] == 2 && swz[3] == 3) return "";
    std::string s = ".";
    for (int k = 0; k < 4; ++k)
        s.push_back("xyzw"[swz[k]]);
    return s;
}

std::string Fail(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// ---------------------------------------------------------------------------
// vs.1.1.
enum class VFile { Input, Temp, Const, Address, Output };
// Texture coordinates take eight places from kT0 = 3, so the fog output is 11, the point size 12
// and kOutputs 13. The order has to match kOutputNames.
enum VOutput { kPos, kD0, kD1, kT0, kFog = kT0 + 8, kPts, kOutputs };

// The defaults describe a register without a suffix. `swz` has meaning for sources and `mask` for
// destinations, and ParseVRegister fills just one of them.
struct VOperand {
    VFile file = VFile::Temp;
    int index = 0;
    bool relative = false; // c[a0.x + index]
    int swz[4] = {0, 1, 2, 3};
    // Records that a swizzle was written at all; `swz` alone could not tell an explicit ".xyzw"
    // from none.
    bool swizzled = false;
    bool negate = false;
    int mask = 15;
};

// Indexed by VOutput. The names serve both to recognise outputs in the source text and as names of
// temporaries in the generated program.
const char* const kOutputNames[kOutputs] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2",
                                            "oT3",  "oT4", "oT5", "oT6", "oT7", "oFog", "oPts"};

// Fills `o`, which must come in with its defaults, since only what the text mentions is set. On
// failure `why` gets a message without a line number, which the caller adds.
bool ParseVRegister(const std::string& text, bool destination, VOperand* o, std::string* why) {
    std::string s = text;
    // A destination keeps its '-', and then fails below as an unknown register.
    if (!destination && !s.empty() && s[0] == '-') {
        o->negate = true;
        s = s.substr(1);
    }
    std::string suffix;
    // The part after the register's own dot, if any ("c[a0.x+1].xyz" has one
    // dot inside the brackets).
    const size_t close = s.find(']');
    // In "c[a0.x+4].xyz" the search starts at the ']', so it finds the dot behind the bracket and
    // leaves "a0.x" whole. Without a bracket it starts at the beginning.
    const size_t dot = s.find('.', close == std::string::npos ? 0 : close);
    if (dot != std::string::npos) {
        suffix = s.substr(dot + 1);
        s = s.substr(0, dot);
    }
    size_t at = 1;
    if (s.empty()) {
        *why = "missing register";
        return false;
    }
    const char f = s[0];
    if (f == 'c' && s.size() > 1 && s[1] == '[') {
        o->file = VFile::Const;
        std::string inner = s.substr(2);
        if (inner.empty() || inner.back() != ']') {
            *why = "bad constant index '" + text + "'";
            return false;
        }
        inner.pop_back();
        int offset = 0;
        if (inner.compare(0, 4, "a0.x") == 0) {
            o->relative = true;
            std::string rest = inner.substr(4);
            if (!rest.empty()) {
                if (rest[0] != '+') {
                    *why = "bad relative index '" + text + "'";
                    return false;
                }
                size_t p = 1;
                // The whole remainder must be digits: "+4" gives offset 4, while "+4+1" stops
                // early and is refused.
                if (!ReadInt(rest, &p, &offset) || p != rest.size()) {
                    *why = "bad relative index '" + text + "'";
                    return false;
                }
            }
        } else {
            size_t p = 0;
            if (!ReadInt(inner, &p, &offset) || p != inner.size()) {
                *why = "bad constant index '" + text + "'";
                return false;
            }
        }
        o->index = offset;
        // An upper limit is enough, as ReadInt never yields a negative number. For a relative
        // operand this limits the offset alone, not the register finally addressed at run time.
        if (offset > 95) {
            *why = "constant register past c95";
            return false;
        }
    } else if (s == "a0") {
        // The ".x" of "a0.x" has already been split off and becomes the write mask, which Run
        // checks.
        o->file = VFile::Address;
    } else if (f == 'o') {
        o->file = VFile::Output;
        int k = -1;
        // The operand was lower-cased by SplitLines, so the mixed-case names are lowered for the
        // comparison.
        for (int i = 0; i < kOutputs; ++i)
            if (Lower(kOutputNames[i]) == s) k = i;
        if (k < 0) {
            *why = "unknown output '" + text + "'";
            return false;
        }
        o->index = k;
    } else {
        if (f == 'v')
            o->file = VFile::Input;
        else if (f == 'r')
            o->file = VFile::Temp;
        else if (f == 'c')
            o->file = VFile::Const;
        else {
            *why = "unknown register '" + text + "'";
            return false;
        }
        // `at` starts at 1 to skip the file letter, and the digits must reach the end of the name.
        if (!ReadInt(s, &at, &o->index) || at != s.size()) {
            *why = "bad register '" + text + "'";
            return false;
        }
        // The files hold v0 to v15, r0 to r11 and c0 to c95.
        const int limit = f == 'v' ? 16 : f == 'r' ? 12 : 96;
        if (o->index >= limit) {
            *why = std::string("register past the last ") + f + std::to_string(limit - 1);
            return false;
        }
    }
    if (!suffix.empty()) {
        if (destination) {
            if (!ReadMask(suffix, &o->mask)) {
                *why = "bad write mask '" + text + "'";
                return false;
            }
        } else {
            if (!ReadSwizzle(suffix, o->swz)) {
                *why = "bad swizzle '" + text + "'";
                return false;
            }
            o->swizzled = true;
        }
    }
    return true;
}

// Translates one vs.1.1 program. What Run learns from line to line gathers in the members and is
// never reset, so each program needs its own object.
class VertexAssembler {
  public:
    VertexAssembler(uint32_t declared) : declared_(declared) {}
    bool Run(const std::vector<Line>& lines, std::string* program, std::string* error);

  private:
    std::string Source(const VOperand& o, bool scalar) const;
    std::string Dest(const VOperand& o) const;
    std::string Reg(const VOperand& o) const;
    // positions: which of the four swizzle positions the operation reads.
    bool CheckRead(const VOperand& o, int positions, int line, std::string* error);

    // Bit n is set when the stream declaration feeds register vn.
    uint32_t declared_;
    // For each temporary, the mask of components written so far, in the same bits as a write mask.
    int tempWritten_[12] = {};
    // Outputs written at least once; decides which are declared, preset and copied to the results.
    bool outputWritten_[kOutputs] = {};
    bool usesAddress_ = false;
    // Instructions are collected apart because the declarations in front of them depend on what
    // the whole program uses.
    std::string body_;
};

std::string VertexAssembler::Reg(const VOperand& o) const {
    switch (o.file) {
    case VFile::Input:
        // An input without stream data reads the constant (0, 0, 0, 1) in place of whatever the
        // attribute happens to hold.
        return (declared_ >> o.index) & 1 ? "vertex.attrib[" + std::to_string(o.index) + "]" : "unfed";
    case VFile::Temp:
        return "r" + std::to_string(o.index);
    case VFile::Const:
        return o.relative ? "c[a0.x + " + std::to_string(o.index) + "]" : "c[" + std::to_string(o.index) + "]";
    case VFile::Address:
        return "a0";
    case VFile::Output:
        return kOutputNames[o.index];
    }
    return "";
}

std::string VertexAssembler::Source(const VOperand& o, bool scalar) const {
    std::string s = o.negate ? "-" : "";
    s += Reg(o);
    if (scalar) {
        // A scalar operation reads one component: the swizzle's last one, which
        // is w when there is no swizzle.
        s += ".";
        s.push_back("xyzw"[o.swz[3]]);
    } else {
        s += SwizzleText(o.swz);
    }
    return s;
}

std::string VertexAssembler::Dest(const VOperand& o) const {
    return Reg(o) + MaskText(o.mask);
}

// Verifies that a source may be read at this point of the program. It judges by what earlier lines
// wrote, so it has to run before the current instruction's own writes are recorded.
bool VertexAssembler::CheckRead(const VOperand& o, int positions, int line, std::string* error) {
    if (o.file == VFile::Output) {
        *error = Fail(line, "an output register cannot be read");
        return false;
    }
    if (o.file == VFile::Address) {
        *error = Fail(line, "a0 can only be read as a constant index");
        return false;
    }
    if (o.file == VFile::Temp) {
        // Turns swizzle positions into components of the register. For "r1.wyzx" read at position
        // x alone, the component needed is w, so bit 8 must have been written.
        int need = 0;
        for (int k = 0; k < 4; ++k)
            if (positions & (1 << k)) need |= 1 << o.swz[k];
        if ((tempWritten_[o.index] & need) != need) {
            *error = Fail(line, "r" + std::to_string(o.index) + " read before it is written");
            return false;
        }
    }
    // ARB vertex programs allow a positive offset of at most 63 from the address register,
    // although the constants run to c95.
    if (o.relative && o.index > 63) {
        *error = Fail(line, "relative constant offset past 63");
        return false;
    }
    if (o.relative && !usesAddress_) {
        *error = Fail(line, "a0 read before it is written");
        return false;
    }
    return true;
}

// `sources` leaves out the destination, `scalar` marks operations that read one component, and
// `slots` is the cost counted against the program's limit.
struct VOpInfo {
    const char* name;
    const char* arb;
    int sources;
    bool scalar;
    int slots;
};

// The matrix macros carry the dot product used for each of their rows. "exp" and "log" map to the
// full-precision EX2 and LG2, while "expp" and "logp" map to the approximate EXP and LOG.
const VOpInfo kVOps[] = {
    {"add", "ADD", 2, false, 1}, {"sub", "SUB", 2, false, 1}, {"dp3", "DP3", 2, false, 1},  {"dp4", "DP4", 2, false, 1},
    {"dst", "DST", 2, false, 1}, {"expp", "EXP", 1, true, 1},  {"lit", "LIT", 1, false, 1},
    {"logp", "LOG", 1, true, 1}, {"mad", "MAD", 3, false, 1},  {"max", "MAX", 2, false, 1},
    {"min", "MIN", 2, false, 1}, {"mov", "MOV", 1, false, 1},  {"mul", "MUL", 2, false, 1},
    {"rcp", "RCP", 1, true, 1},  {"rsq", "RSQ", 1, true, 1},   {"sge", "SGE", 2, false, 1},
    {"slt", "SLT", 2, false, 1}, {"exp", "EX2", 1, true, 10},  {"log", "LG2", 1, true, 10},
    {"frc", "FRC", 1, false, 3}, {"m4x4", "DP4", 2, false, 4}, {"m4x3", "DP4", 2, false, 3},
    {"m3x4", "DP3", 2, false, 4}, {"m3x3", "DP3", 2, false, 3}, {"m3x2", "DP3", 2, false, 2},
    {"nop", "", 0, false, 1},
};

bool VertexAssembler::Run(const std::vector<Line>& lines, std::string* program, std::string* error) {
    size_t first = 0;
    // The version must be the first line that holds more than blanks or a comment.
    if (lines.empty() || lines[0].op != "vs.1.1" || !lines[0].operands.empty()) {
        *error = lines.empty() ? "empty vertex shader" : Fail(lines[0].number, "expected vs.1.1");
        return false;
    }
    first = 1;
    int slots = 0;
    for (size_t n = first; n < lines.size(); ++n) {
        const Line& line = lines[n];
        if (line.op.compare(0, 4, "dcl_") == 0) {
            // Inputs declared in the program: the stream declaration still says
            // where each register's data lies.
            if (line.operands.size() != 1 || line.operands[0].empty() || line.operands[0][0] != 'v') {
                *error = Fail(line.number, "bad input declaration");
                return false;
            }
            continue;
        }
        const VOpInfo* info = nullptr;
        for (const VOpInfo& i : kVOps)
            if (line.op == i.name) info = &i;
        if (!info) {
            *error = Fail(line.number, "unknown instruction '" + line.op + "'");
            return false;
        }
        // Counted before the line is translated, with macros at their expanded cost: 32 "m4x4"
        // lines use 32 * 4 = 128 slots and fill the program.
        slots += info->slots;
        if (slots > 128) {
            *error = Fail(line.number, "more than 128 instruction slots");
            return false;
        }
        if (info->sources == 0) {
            if (!line.operands.empty()) {
                *error = Fail(line.number, "nop takes no operands");
                return false;
            }
            // A nop emits nothing, though its slot has been counted.
            continue;
        }
        if (static_cast<int>(line.operands.size()) != info->sources + 1) {
            *error = Fail(line.number, "wrong operand count for " + line.op);
            return false;
        }
        VOperand dst, src[3];
        std::string why;
        if (!ParseVRegister(line.operands[0], true, &dst, &why)) {
            *error = Fail(line.number, why);
            return false;
        }
        for (int k = 0; k < info->sources; ++k) {
            if (!ParseVRegister(line.operands[1 + k], false, &src[k], &why)) {
                *error = Fail(line.number, why);
                return false;
            }
        }
        // The opcode has the form m?x?. The length test keeps out the other names that start with
        // 'm', such as "mad" or "max", which have three letters.
        const bool macro = line.op[0] == 'm' && line.op.size() == 4 && line.op[2] == 'x';
        // Constant registers read: one at most.
        int constants = 0;
        VOperand seen;
        // The same constant may appear several times, even with different swizzles: "mul r0, c4.x,
        // c4.y" counts as one register. c4 and c[a0.x+4] are different ones.
        for (int k = 0; k < info->sources; ++k) {
            if (src[k].file != VFile::Const) continue;
            if (constants == 0) {
                seen = src[k];
                constants = 1;
            } else if (src[k].index != seen.index || src[k].relative != seen.relative) {
                constants = 2;
            }
        }
        if (constants > 1) {
            *error = Fail(line.number, "two constant registers in one instruction");
            return false;
        }
        if (dst.file == VFile::Input || dst.file == VFile::Const) {
            *error = Fail(line.number, "cannot write an input or a constant");
            return false;
        }
        if (dst.file == VFile::Address) {
            // The mask is 1 only for ".x", so a bare "a0" with its full mask is refused as well.
            if (line.op != "mov" || dst.mask != 1) {
                *error = Fail(line.number, "a0.x is written only by mov");
                return false;
            }
            // Checked before usesAddress_ is set, so the first write of a0 cannot itself use a
            // relative constant.
            if (!CheckRead(src[0], 1, line.number, error)) return false;
            usesAddress_ = true;
            // Component-wise like any mov: the x written reads the swizzle's first.
            body_ += std::string("ARL a0.x, ") + (src[0].negate ? "-" : "") + Reg(src[0]) + "." +
                     "xyzw"[src[0].swz[0]] + ";\n";
            continue;
        }
        if (macro) {
            // For "m4x3" this gives 4 columns and 3 rows: three DP4 instructions that write x, y
            // and z.
            const int columns = line.op[1] - '0'; // components of each row read
            const int rows = line.op[3] - '0';
            VOperand row = src[1];
            if (row.file == VFile::Input || row.file == VFile::Temp || row.file == VFile::Const) {
                const int limit = row.file == VFile::Input ? 16 : row.file == VFile::Temp ? 12 : 96;
                // The rows lie in consecutive registers. A four-row matrix fits at c92, since 92 +
                // 4 = 96, but not at c93.
                if (row.index + rows > limit) {
                    *error = Fail(line.number, "matrix rows past the register file");
                    return false;
                }
            }
            if (row.swizzled || row.negate || src[0].negate) {
                // The assembler takes neither a swizzle on the matrix nor negation.
                *error = Fail(line.number, "matrix operands take no modifiers");
                return false;
            }
            // Three columns give 7, so w of the vector and of the rows may be unwritten; four
            // columns give 15.
            const int read = (1 << columns) - 1;
            if (!CheckRead(src[0], read, line.number, error)) return false;
            // Each row is checked as a register of its own, because the rows may be temporaries
            // written separately.
            for (int r = 0; r < rows; ++r) {
                VOperand o = row;
                o.index = row.index + r;
                if (!CheckRead(o, read, line.number, error)) return false;
            }
            const int want = (1 << rows) - 1;
            // A destination without a mask takes the rows the matrix has.
            if (dst.mask == 15) dst.mask = want;
            // A two-row matrix has want = 3, so a mask containing z or w asks for a row that does
            // not exist.
            if ((dst.mask & ~want) != 0) {
                *error = Fail(line.number, "write mask wider than the matrix");
                return false;
            }
            // Through a scratch register: the destination may be the vector read.
            for (int r = 0; r < rows; ++r) {
                // Rows whose component is not written are not computed. The final MOV uses the
                // same mask, so stale scratch components are not copied.
                if (!(dst.mask & (1 << r))) continue;
                VOperand o = row;
                o.index = row.index + r;
                body_ += std::string(info->arb) + " scratch." + "xyzw"[r] + ", " + Source(src[0], false) + ", " +
                         Source(o, false) + ";\n";
            }
            VOperand whole = dst;
            body_ += "MOV " + Dest(whole) + ", scratch;\n";
        } else {
            // The components each operation really reads, so that a partly written temporary is
            // accepted where its missing parts do not matter. These sets must agree with how the
            // ARB instruction reads its operands.
            for (int k = 0; k < info->sources; ++k) {
                int read = 15;
                if (info->scalar)
                    read = 8;
                else if (line.op == "dp3")
                    read = 7;
                else if (line.op == "lit")
                    read = 1 | 2 | 8;
                else if (line.op == "dst")
                    read = k == 0 ? 2 | 4 : 2 | 8;
                else if (line.op != "dp4")
                    read = dst.mask; // component-wise: only what is written is read
                if (!CheckRead(src[k], read, line.number, error)) return false;
            }
            body_ += std::string(info->arb) + " " + Dest(dst);
            for (int k = 0; k < info->sources; ++k)
                body_ += ", " + Source(src[k], info->scalar);
            body_ += ";\n";
        }
        // Recorded after the checks, so "add r0, r0, c1" fails when nothing wrote r0 before. The
        // mask is added to earlier ones, so a register may be filled piece by piece.
        if (dst.file == VFile::Temp) tempWritten_[dst.index] |= dst.mask;
        if (dst.file == VFile::Output) outputWritten_[dst.index] = true;
    }

    std::string p = "!!ARBvp1.0\n";
    // Declared as an array because ARB programs can apply the address register only to an array.
    p += "PARAM c[96] = { program.env[0..95] };\n";
    p += "PARAM unfed = { 0, 0, 0, 1 };\n";
    p += "PARAM white = { 1, 1, 1, 1 };\n";
    p += "TEMP r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, scratch;\n";
    // Outputs are temporaries first, since the position still has to be multiplied and result
    // registers cannot be read. oPos is always declared because the ending reads it; the loop
    // therefore starts at 1.
    p += "TEMP oPos";
    for (int k = 1; k < kOutputs; ++k)
        if (outputWritten_[k]) p += std::string(", ") + kOutputNames[k];
    p += ";\n";
    if (usesAddress_) p += "ADDRESS a0;\n";
    // Outputs start at (0, 0, 0, 1), so that a program writing oT0.xy alone
    // hands the stage a well-defined coordinate.
    for (int k = 0; k < kOutputs; ++k)
        if (k == kPos || outputWritten_[k]) p += std::string("MOV ") + kOutputNames[k] + ", unfed;\n";
    // The instructions must follow the presets, which would otherwise overwrite what they wrote.
    p += body_;
    // A colour the program leaves unwritten is opaque white, so that a stage
    // modulating by it keeps its texture.
    p += outputWritten_[kD0] ? "MOV result.color.primary, oD0;\n" : "MOV result.color.primary, white;\n";
    // Unlike the primary colour, this and the remaining results are set only if the program wrote
    // them.
    if (outputWritten_[kD1]) p += "MOV result.color.secondary, oD1;\n";
    for (int k = 0; k < 8; ++k)
        if (outputWritten_[kT0 + k])
            p += "MOV result.texcoord[" + std::to_string(k) + "], oT" + std::to_string(k) + ";\n";
    // Fog and point size are single values, taken from x.
    if (outputWritten_[kFog]) p += "MOV result.fogcoord.x, oFog.x;\n";
    if (outputWritten_[kPts]) p += "MOV result.pointsize.x, oPts.x;\n";
    // The position passes through the current GL projection matrix once more, so that matrix
    // affects the result even with a vertex program; an identity matrix leaves oPos unchanged.
    p += "DP4 result.position.x, state.matrix.projection.row[0], oPos;\n";
    p += "DP4 result.position.y, state.matrix.projection.row[1], oPos;\n";
    p += "DP4 result.position.z, state.matrix.projection.row[2], oPos;\n";
    p += "DP4 result.position.w, state.matrix.projection.row[3], oPos;\n";
    p += "END\n";
    *program = p;
    return true;
}

// ---------------------------------------------------------------------------
// ps.1.4.
struct POperand {
    char file = 'r'; // r, c, t, v
    int index = 0;
    bool negate = false;
    bool complement = false; // 1-x
    // bias is x - 0.5, bx2 is 2x - 1 and x2 is 2x, as written out by PixelAssembler::Source.
    bool bias = false;
    bool bx2 = false;
    bool x2 = false;
    // Meant for texture coordinates; arithmetic instructions refuse both.
    bool divideZ = false, divideW = false;
    int swz[4] = {0, 1, 2, 3};
    int mask = 15;
};

// "1-r0_bx2.a" sets complement and bx2, register r0 and selector aaaa. As in the vertex parser,
// `o` must hold its defaults and `why` gets no line number.
bool ParsePRegister(const std::string& text, bool destination, POperand* o, std::string* why) {
    std::string s = text;
    if (!destination) {
        // One prefix at most: in "1--r0" the second '-' stays and makes the register unknown.
        if (s.compare(0, 2, "1-") == 0) {
            o->complement = true;
            s = s.substr(2);
        } else if (!s.empty() && s[0] == '-') {
            o->negate = true;
            s = s.substr(1);
        }
    }
    std::string suffix;
    // The selector is split off first, so it has to come after the modifiers: "r0_bias.a", not
    // "r0.a_bias".
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        suffix = s.substr(dot + 1);
        s = s.substr(0, dot);
    }
    // Modifiers written after the register: _bias, _bx2, _x2, _dz, _dw.
    for (;;) {
        // Modifiers are peeled off from the right until no underscore is left. A destination skips
        // this, and its underscore then fails as part of the register number.
        const size_t u = s.rfind('_');
        if (u == std::string::npos || destination) break;
        const std::string m = s.substr(u + 1);
        if (m == "bias")
            o->bias = true;
        else if (m == "bx2")
            o->bx2 = true;
        else if (m == "x2")
            o->x2 = true;
        else if (m == "dz" || m == "db")
            o->divideZ = true;
        else if (m == "dw" || m == "da")
            o->divideW = true;
        else {
            *why = "unknown source modifier '" + text + "'";
            return false;
        }
        s.resize(u);
    }
    if (s.size() < 2 || !std::strchr("rctv", s[0])) {
        *why = "unknown register '" + text + "'";
        return false;
    }
    o->file = s[0];
    size_t at = 1;
    if (!ReadInt(s, &at, &o->index) || at != s.size()) {
        *why = "bad register '" + text + "'";
        return false;
    }
    // The files hold r0 to r5, c0 to c7, t0 to t5, and v0 and v1.
    const int limit = o->file == 'r' ? 6 : o->file == 'c' ? 8 : o->file == 't' ? 6 : 2;
    if (o->index >= limit) {
        *why = "register past the last of its file '" + text + "'";
        return false;
    }
    if (!suffix.empty()) {
        if (destination) {
            if (!ReadMask(suffix, &o->mask)) {
                *why = "bad write mask '" + text + "'";
                return false;
            }
        } else if (!ReadSwizzle(suffix, o->swz)) {
            *why = "bad selector '" + text + "'";
            return false;
        }
    }
    return true;
}

// `sources` leaves out the destination. Names are looked up after the instruction modifiers have
// been removed, and the texture instructions, def and phase are handled before this table is
// reached.
struct POpInfo {
    const char* name;
    int sources;
};
const POpInfo kPOps[] = {{"add", 2}, {"sub", 2}, {"mul", 2}, {"mad", 3}, {"mov", 1}, {"lrp", 3},
                         {"cnd", 3}, {"cmp", 3}, {"dp3", 2}, {"dp4", 2}, {"nop", 0}};

// Translates one ps.1.4 program. As with the vertex assembler, text and constants gather in the
// members, so an object serves for one program.
class PixelAssembler {
  public:
    bool Run(const std::vector<Line>& lines, std::string* program, std::string* error);

  private:
    std::string Reg(const POperand& o) const;
    // Text of a source with its modifiers applied, through scratch register
    // `slot` when a modifier needs one.
    std::string Source(const POperand& o, int slot);

    // Marks constants given by def. They become literals in the header, and the others are read
    // from the program environment.
    bool defined_[8] = {};
    float defs_[8][4] = {};
    std::string body_;
};

std::string PixelAssembler::Reg(const POperand& o) const {
    switch (o.file) {
    case 'r':
        return "r" + std::to_string(o.index);
    case 'c':
        return "c" + std::to_string(o.index);
    case 't':
        return "fragment.texcoord[" + std::to_string(o.index) + "]";
    default:
        return o.index == 0 ? "fragment.color.primary" : "fragment.color.secondary";
    }
}

// May append instructions to body_, so it has to be called before the instruction that uses the
// source is appended. Sources of one instruction need different slots, or one would overwrite
// another.
std::string PixelAssembler::Source(const POperand& o, int slot) {
    std::string base = Reg(o) + SwizzleText(o.swz);
    const bool modified = o.bias || o.bx2 || o.x2 || o.complement;
    // Negation alone needs no scratch register, because an ARB operand can carry the sign itself.
    if (!modified) return (o.negate ? "-" : "") + base;
    const std::string s = "s" + std::to_string(slot);
    // The constant k holds 0.5, 1, 2 and -1. A bx2 source of 0.75 becomes 0.75 * 2 - 1 = 0.5.
    if (o.bx2)
        body_ += "MAD " + s + ", " + base + ", k.z, k.w;\n";
    else if (o.bias)
        body_ += "SUB " + s + ", " + base + ", k.x;\n";
    else if (o.x2)
        body_ += "MUL " + s + ", " + base + ", k.z;\n";
    else
        body_ += "MOV " + s + ", " + base + ";\n";
    // Applied to the already modified value, so "1-r0_bx2" is 1 - (2x - 1).
    if (o.complement) body_ += "SUB " + s + ", k.y, " + s + ";\n";
    // The sign comes last: "-r0_bias" is -(x - 0.5).
    return (o.negate ? "-" : "") + s;
}

bool ReadFloat(const std::string& text, float* out) {
    std::string s = text;
    if (s.size() > 1 && s.back() == 'f') s.pop_back(); // "0.5f"
    if (s.empty()) return false;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // The number must fill the whole text; `out` is written only then.
    if (end != s.c_str() + s.size()) return false;
    *out = v;
    return true;
}

// Handles the directives and texture instructions one by one, then treats the rest as arithmetic.
// The header is written last, when the def constants are known.
bool PixelAssembler::Run(const std::vector<Line>& lines, std::string* program, std::string* error) {
    if (lines.empty() || lines[0].op != "ps.1.4" || !lines[0].operands.empty()) {
        *error = lines.empty() ? "empty pixel shader" : Fail(lines[0].number, "only ps.1.4 is taken");
        return false;
    }
    bool phased = false;
    for (size_t n = 1; n < lines.size(); ++n) {
        const Line& line = lines[n];
        std::string op = line.op;
        if (!op.empty() && op[0] == '+') op = op.substr(1); // co-issued: runs in order here
        if (op.empty() && !line.operands.empty()) {
            *error = Fail(line.number, "'+' without an instruction");
            return false;
        }
        std::string why;
        if (op == "def") {
            if (line.operands.size() != 5) {
                *error = Fail(line.number, "def takes a register and four numbers");
                return false;
            }
            POperand c;
            // A def sets all four components, so a partial mask is refused. `why` stays empty when
            // the register is readable but of the wrong file, and the general message is used
            // then.
            if (!ParsePRegister(line.operands[0], true, &c, &why) || c.file != 'c' || c.mask != 15) {
                *error = Fail(line.number, why.empty() ? "def names a constant register" : why);
                return false;
            }
            for (int k = 0; k < 4; ++k) {
                // Goes into the header and not the body, so the place of a def among the
                // instructions has no effect, and the last def of a register wins.
                if (!ReadFloat(line.operands[1 + k], &defs_[c.index][k])) {
                    *error = Fail(line.number, "bad number '" + line.operands[1 + k] + "'");
                    return false;
                }
            }
            defined_[c.index] = true;
            continue;
        }
        if (op == "phase") {
            if (phased || !line.operands.empty()) {
                *error = Fail(line.number, "one phase marker, without operands");
                return false;
            }
            // Emits nothing; its effect is to let later texld and texcrd lines read temporaries.
            phased = true;
            continue;
        }
        if (op == "texld" || op == "texcrd") {
            if (line.operands.size() != 2) {
                *error = Fail(line.number, op + " takes two operands");
                return false;
            }
            POperand d, s;
            if (!ParsePRegister(line.operands[0], true, &d, &why) || !ParsePRegister(line.operands[1], false, &s, &why)) {
                *error = Fail(line.number, why);
                return false;
            }
            // A temporary can serve as a coordinate only in the second phase, which allows lookups
            // that depend on earlier results. Colour modifiers make no sense on coordinates and
            // are refused.
            if (d.file != 'r' || (s.file != 't' && s.file != 'r') || (s.file == 'r' && !phased) ||
                s.negate || s.complement || s.bias || s.bx2 || s.x2) {
                *error = Fail(line.number, "bad operands for " + op);
                return false;
            }
            std::string coord = Reg(s);
            if (s.divideZ) {
                // Divides the coordinate by its z: (4, 6, 2) becomes (2, 3, 1). Scratch s0 is free
                // here, because nothing in it has to survive from one source line to the next.
                body_ += "RCP s0.w, " + coord + ".z;\nMUL s0, " + coord + ", s0.w;\n";
                coord = "s0";
            }
            if (op == "texcrd") {
                body_ += "MOV " + Reg(d) + MaskText(d.mask) + ", " + coord + ";\n";
            } else {
                // The destination's number also selects the texture unit: "texld r2, t0" samples
                // texture[2] with coordinate set 0. TXP divides by the fourth component before the
                // lookup.
                body_ += std::string(s.divideW ? "TXP " : "TEX ") + Reg(d) + MaskText(d.mask) + ", " + coord +
                         ", texture[" + std::to_string(d.index) + "], 2D;\n";
            }
            continue;
        }
        if (op == "texkill") {
            POperand s;
            if (line.operands.size() != 1 || !ParsePRegister(line.operands[0], false, &s, &why) ||
                (s.file != 't' && s.file != 'r')) {
                *error = Fail(line.number, why.empty() ? "texkill takes one register" : why);
                return false;
            }
            // Only x, y and z decide.
            body_ += "KIL " + Reg(s) + ".xyzz;\n";
            continue;
        }
        // Arithmetic, with its instruction modifiers after the name.
        std::string name = op;
        float scale = 1.0f;
        bool saturate = false;
        // Suffixes are taken from the right and the scales multiply: "mul_x2_sat" gives name
        // "mul", scale 2 and saturate.
        for (;;) {
            const size_t u = name.rfind('_');
            if (u == std::string::npos) break;
            const std::string m = name.substr(u + 1);
            if (m == "sat")
                saturate = true;
            else if (m == "x2")
                scale *= 2.0f;
            else if (m == "x4")
                scale *= 4.0f;
            else if (m == "x8")
                scale *= 8.0f;
            else if (m == "d2")
                scale *= 0.5f;
            else if (m == "d4")
                scale *= 0.25f;
            else if (m == "d8")
                scale *= 0.125f;
            else {
                *error = Fail(line.number, "unknown instruction modifier '" + m + "'");
                return false;
            }
            name.resize(u);
        }
        const POpInfo* info = nullptr;
        // Compares the bare name, while a failure below reports the opcode as it was written.
        for (const POpInfo& i : kPOps)
            if (name == i.name) info = &i;
        if (!info) {
            *error = Fail(line.number, "unknown instruction '" + line.op + "'");
            return false;
        }
        if (info->sources == 0) {
            if (!line.operands.empty()) {
                *error = Fail(line.number, "nop takes no operands");
                return false;
            }
            continue;
        }
        if (static_cast<int>(line.operands.size()) != info->sources + 1) {
            *error = Fail(line.number, "wrong operand count for " + name);
            return false;
        }
        POperand d, s[3];
        if (!ParsePRegister(line.operands[0], true, &d, &why)) {
            *error = Fail(line.number, why);
            return false;
        }
        // Also keeps the colour result out of reach: the program's output is whatever r0 holds at
        // the end.
        if (d.file != 'r') {
            *error = Fail(line.number, "only temporaries are written");
            return false;
        }
        std::string text[3];
        for (int k = 0; k < info->sources; ++k) {
            if (!ParsePRegister(line.operands[1 + k], false, &s[k], &why)) {
                *error = Fail(line.number, why);
                return false;
            }
            if (s[k].file == 't' || s[k].divideZ || s[k].divideW) {
                *error = Fail(line.number, "texture registers are read by texld and texcrd only");
                return false;
            }
            // Scratch s0, s1 and s2 go to the sources by position, which leaves s3 for cnd.
            text[k] = Source(s[k], k);
        }
        // The scales are powers of two and therefore exact, so the comparison is reliable, even
        // when modifiers such as _x2 and _d2 cancel out. A scaled result goes to `d` first, so the
        // destination is written just once.
        const bool direct = scale == 1.0f;
        const std::string target = direct ? Reg(d) + MaskText(d.mask) : "d";
        const std::string sat = direct && saturate ? "_SAT" : "";
        if (name == "cnd") {
            // CMP picks its second operand when the first is negative. With 0.7, s3 is 0.2 and -s3
            // is negative, so source 1 is taken; at exactly 0.5 it is zero and source 2 is taken.
            body_ += "SUB s3, " + text[0] + ", k.x;\n";
            body_ += "CMP" + sat + " " + target + ", -s3, " + text[1] + ", " + text[2] + ";\n";
        } else if (name == "cmp") {
            // cmp chooses source 1 for values of zero or more, while CMP chooses its second
            // operand for negative ones, so the last two operands are exchanged.
            body_ += "CMP" + sat + " " + target + ", " + text[0] + ", " + text[2] + ", " + text[1] + ";\n";
        } else {
            // The remaining names differ from their ARB counterparts only in case, and the operand
            // order is the same, lrp included.
            std::string arb = Lower(name);
            for (char& c : arb)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            body_ += arb + sat + " " + target;
            for (int k = 0; k < info->sources; ++k)
                body_ += ", " + text[k];
            body_ += ";\n";
        }
        // The clamp comes after the scaling: with _x4_sat a result of 0.3 becomes 1.2 and then 1.
        // Clamping `d` instead would let values above 1 through.
        if (!direct) {
            char number[32];
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(scale));
            body_ += std::string("MUL") + (saturate ? "_SAT " : " ") + Reg(d) + MaskText(d.mask) + ", d, {" +
                     number + "}.x;\n";
        }
    }
    std::string p = "!!ARBfp1.0\n";
    for (int i = 0; i < 8; ++i) {
        if (defined_[i]) {
            char v[160];
            // Nine significant digits are enough to give back the same float.
            std::snprintf(v, sizeof(v), "PARAM c%d = { %.9g, %.9g, %.9g, %.9g };\n", i,
                          static_cast<double>(defs_[i][0]), static_cast<double>(defs_[i][1]),
                          static_cast<double>(defs_[i][2]), static_cast<double>(defs_[i][3]));
            p += v;
        } else {
            // A constant without a def is read from the environment parameter of the same number,
            // so it can change without assembling again.
            p += "PARAM c" + std::to_string(i) + " = program.env[" + std::to_string(i) + "];\n";
        }
    }
    // The fixed numbers behind the source modifiers and cnd. Their order matters, as the body
    // refers to them by component.
    p += "PARAM k = { 0.5, 1, 2, -1 };\n";
    p += "TEMP r0, r1, r2, r3, r4, r5, s0, s1, s2, s3, d;\n";
    // A program that never writes r0 still gives a defined colour.
    p += "MOV r0, k.y;\n";
    p += body_;
    // ps.1.4 has no output register: the pixel's colour is the final value of r0.
    p += "MOV result.color, r0;\n";
    p += "END\n";
    *program = p;
    return true;
}

} // namespace

// Bit n of `declaredInputs` tells whether vn has stream data. `program` is written only on success
// and `error` only on failure; either may be null.
bool AssembleVertexShader(const char* text, size_t length, uint32_t declaredInputs, std::string* program,
                          std::string* error) {
    std::vector<Line> lines;
    std::string e;
    if (!SplitLines(text, length, &lines, &e)) {
        if (error) *error = e;
        return false;
    }
    // A new assembler for each call, so nothing carries over from one program to the next.
    VertexAssembler a(declaredInputs);
    std::string p;
    if (!a.Run(lines, &p, &e)) {
        if (error) *error = e;
        return false;
    }
    if (program) *program = p;
    return true;
}

// The pixel counterpart, with the same treatment of `program` and `error`. It needs no input set,
// since coordinates and colours come from fixed fragment inputs.
bool AssemblePixelShader(const char* text, size_t length, std::string* program, std::string* error) {
    std::vector<Line> lines;
    std::string e;
    if (!SplitLines(text, length, &lines, &e)) {
        if (error) *error = e;
        return false;
    }
    PixelAssembler a;
    std::string p;
    if (!a.Run(lines, &p, &e)) {
        if (error) *error = e;
        return false;
    }
    if (program) *program = p;
    return true;
}

} // namespace d3d8
