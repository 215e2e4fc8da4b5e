// Reading effect text.
#include "EffectText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "D3D8Layer.h"
#include "ShaderAssembler.h"

namespace d3d8 {

namespace {

// Turns effect text into an EffectDescription by recursive descent, holding one token at a time.
// ParseEffect runs a Parser over a local description: declarations first, then techniques, their
// passes and the assignments in them. Reader cuts the tokens, except that assembly blocks are
// lifted out raw and handed to the shader assemblers. State names select a Kind, and the Kind
// selects the table in which a value word is looked up. The first failure is recorded with its
// line and passed up as false through the callers, and the caller's description is then left as it
// was.
bool SameWord(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    // Equal lengths are settled first, so the loop below stays inside both strings.
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What values a state takes besides numbers.
enum class Kind { Number, Bool, ZBuffer, Blend, BlendOp, Compare, StencilOp, Cull, Shade, Fill, TexOp, TexArg,
                  Address, Filter };

// One value word and the Direct3D number it stands for.
struct Named {
    const char* name;
    DWORD value;
};

// The numbers in these tables are those of the Direct3D 8 enumerations and go into the description
// unchanged, so they must not be renumbered.
const Named kBool[] = {{"True", 1}, {"False", 0}};
// Like kBool with one word more; a plain Bool state refuses UseW.
const Named kZBuffer[] = {{"True", 1}, {"False", 0}, {"UseW", 2}};
const Named kBlend[] = {{"Zero", 1},         {"One", 2},          {"SrcColor", 3},    {"InvSrcColor", 4},
                        {"SrcAlpha", 5},     {"InvSrcAlpha", 6},  {"DestAlpha", 7},   {"InvDestAlpha", 8},
                        {"DestColor", 9},    {"InvDestColor", 10}, {"SrcAlphaSat", 11}};
const Named kBlendOp[] = {{"Add", 1}, {"Subtract", 2}, {"RevSubtract", 3}, {"Min", 4}, {"Max", 5}};
const Named kCompare[] = {{"Never", 1},   {"Less", 2},     {"Equal", 3},        {"LessEqual", 4},
                          {"Greater", 5}, {"NotEqual", 6}, {"GreaterEqual", 7}, {"Always", 8}};
const Named kStencilOp[] = {{"Keep", 1},    {"Zero", 2},   {"Replace", 3}, {"IncrSat", 4},
                            {"DecrSat", 5}, {"Invert", 6}, {"Incr", 7},    {"Decr", 8}};
const Named kCull[] = {{"None", 1}, {"Cw", 2}, {"Ccw", 3}};
const Named kShade[] = {{"Flat", 1}, {"Gouraud", 2}, {"Phong", 3}};
const Named kFill[] = {{"Point", 1}, {"Wireframe", 2}, {"Solid", 3}};
// The numbers jump from 16 to 22 and from 22 to 24. An operation in a gap has no word here, but
// can still be given as a number, since numbers are not checked against the table.
const Named kTexOp[] = {{"Disable", 1},
                        {"SelectArg1", 2},
                        {"SelectArg2", 3},
                        {"Modulate", 4},
                        {"Modulate2x", 5},
                        {"Modulate4x", 6},
                        {"Add", 7},
                        {"AddSigned", 8},
                        {"AddSigned2x", 9},
                        {"Subtract", 10},
                        {"AddSmooth", 11},
                        {"BlendDiffuseAlpha", 12},
                        {"BlendTextureAlpha", 13},
                        {"BlendFactorAlpha", 14},
                        {"BlendTextureAlphaPM", 15},
                        {"BlendCurrentAlpha", 16},
                        {"BumpEnvMap", 22},
                        {"DotProduct3", 24},
                        {"MultiplyAdd", 25},
                        {"Lerp", 26}};
// Only plain arguments have words. A modifier bit has to be written as part of a numeric value.
const Named kTexArg[] = {{"Diffuse", 0}, {"Current", 1}, {"Texture", 2},
                         {"TFactor", 3}, {"Specular", 4}, {"Temp", 5}};
const Named kAddress[] = {{"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}};
const Named kFilter[] = {{"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}};

// The array reference lets N be deduced, so a table can grow without a count to maintain. `value`
// is left alone when no word matches.
template <size_t N> bool Find(const Named (&table)[N], const std::string& word, DWORD* value) {
    for (const Named& n : table) {
        if (SameWord(word, n.name)) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

// The kind is needed because one word means different numbers in different states: "Add" is 1 as a
// blend operation but 7 as a texture operation, and "None" is 1 for culling but 0 for a filter.
bool EnumValue(Kind kind, const std::string& word, DWORD* value) {
    switch (kind) {
    case Kind::Number:
        // No word fits a numeric state, so Assignment reports the word as an unfit value.
        return false;
    case Kind::Bool:
        return Find(kBool, word, value);
    case Kind::ZBuffer:
        return Find(kZBuffer, word, value);
    case Kind::Blend:
        return Find(kBlend, word, value);
    case Kind::BlendOp:
        return Find(kBlendOp, word, value);
    case Kind::Compare:
        return Find(kCompare, word, value);
    case Kind::StencilOp:
        return Find(kStencilOp, word, value);
    case Kind::Cull:
        return Find(kCull, word, value);
    case Kind::Shade:
        return Find(kShade, word, value);
    case Kind::Fill:
        return Find(kFill, word, value);
    case Kind::TexOp:
        return Find(kTexOp, word, value);
    case Kind::TexArg:
        return Find(kTexArg, word, value);
    case Kind::Address:
        return Find(kAddress, word, value);
    case Kind::Filter:
        return Find(kFilter, word, value);
    }
    return false;
}

// Decides which words a render state accepts. A state that is missing here falls to Number and can
// then be set only by a number or a DWORD parameter.
Kind RenderStateKind(DWORD s) {
    switch (s) {
    case D3DRS_ZENABLE:
        return Kind::ZBuffer;
    case D3DRS_FILLMODE:
        return Kind::Fill;
    case D3DRS_SHADEMODE:
        return Kind::Shade;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        return Kind::Blend;
    case D3DRS_BLENDOP:
        return Kind::BlendOp;
    case D3DRS_CULLMODE:
        return Kind::Cull;
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
        return Kind::Compare;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        return Kind::StencilOp;
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_DITHERENABLE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_EDGEANTIALIAS:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_MULTISAMPLEANTIALIAS:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
        return Kind::Bool;
    default:
        return Kind::Number;
    }
}

// The same choice for stage states; the states in the default case take no words.
Kind StageStateKind(DWORD s) {
    switch (s) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return Kind::TexOp;
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG:
        return Kind::TexArg;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
        return Kind::Address;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
        return Kind::Filter;
    default:
        return Kind::Number;
    }
}

// ---------------------------------------------------------------------------
// Tokens: words (letters, digits, '_', '.'), numbers, and single punctuation.
struct Token {
    // A fresh token counts as End, with empty text.
    enum Type { End, Word, Number, Punct } type = End;
    std::string text;
    // The line on which the token starts, used in error messages.
    int line = 1;
};

class Reader {
  public:
    Reader(const char* text, size_t length) : text_(text), length_(length) {}

    // Returns false only for a character that starts no token; the end of the text is a successful
    // End token. Numbers are cut loosely here ("0x1F", "0.5f", a lone "-") and are checked later
    // by whoever converts them.
    bool Next(Token* t) {
        SkipBlanks();
        // Taken after the blanks are skipped, so that a message names the token's own line and not
        // the one before it.
        t->line = line_;
        t->text.clear();
        // Once a bad character was met the reader keeps failing, and at_ stays on that character.
        if (bad_) return false;
        if (at_ >= length_) {
            t->type = Token::End;
            return true;
        }
        const char c = text_[at_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t->type = Token::Word;
            while (at_ < length_ && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                     text_[at_] == '.'))
                t->text.push_back(text_[at_++]);
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || (c == '.' && at_ + 1 < length_)) {
            t->type = Token::Number;
            t->text.push_back(text_[at_++]);
            while (at_ < length_ && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.'))
                t->text.push_back(text_[at_++]);
            return true;
        }
        // strchr also finds the terminating NUL of its list, so a NUL in the text would pass as
        // punctuation without the second test.
        if (std::strchr("{}[]=;<>,", c) && c != '\0') {
            t->type = Token::Punct;
            t->text.push_back(c);
            ++at_;
            return true;
        }
        bad_ = true;
        return false;
    }

    // The raw text of an asm block, from after its '{' up to its '}'.
    bool AsmBody(std::string* body, int* firstLine) {
        *firstLine = line_;
        // Relies on at_ being just behind the '{', which holds as long as that brace is the last
        // token read.
        const size_t start = at_;
        while (at_ < length_ && text_[at_] != '}') {
            if (text_[at_] == '\n') ++line_;
            // Blocks do not nest: a second '{' before the closing brace is refused, and so is a
            // NUL.
            if (text_[at_] == '{' || text_[at_] == '\0') return false;
            ++at_;
        }
        if (at_ >= length_) return false;
        body->assign(text_ + start, at_ - start);
        // The '}' is consumed but never becomes a token, so the caller's next Advance reads what
        // follows the block.
        ++at_;
        return true;
    }

  private:
    void SkipBlanks() {
        // Loops because a comment may be followed by more blanks or by another comment.
        for (;;) {
            while (at_ < length_ && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' ||
                                     text_[at_] == '\n')) {
                if (text_[at_] == '\n') ++line_;
                ++at_;
            }
            if (at_ + 1 < length_ && text_[at_] == '/' && text_[at_ + 1] == '/') {
                // Stops in front of the newline, so that the blank loop above counts it in line_.
                while (at_ < length_ && text_[at_] != '\n')
                    ++at_;
                continue;
            }
            return;
        }
    }

    // Not owned and not required to end in NUL; the reads are bounded by length_.
    const char* text_;
    size_t length_;
    size_t at_ = 0;
    int line_ = 1;
    // Set on the first character that starts no token and never cleared.
    bool bad_ = false;
};

class Parser {
  public:
    Parser(const char* text, size_t length, EffectDescription* out) : reader_(text, length), out_(out) {}
    bool Run(std::string* error);

  private:
    // Moves token_ to the next token. The old text is lost, so callers copy a name before
    // advancing past it.
    bool Advance() {
        if (!reader_.Next(&token_)) return Fail("character outside the language");
        return true;
    }
    // Keeps the first message: an outer caller that fails again because of an inner failure does
    // not overwrite the precise cause. Returning false lets callers write `return Fail(...)`.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "line " + std::to_string(token_.line) + ": " + what;
        return false;
    }
    bool IsPunct(char c) const { return token_.type == Token::Punct && token_.text[0] == c; }
    // Checks the current token and then steps past it, so after success token_ is already the one
    // behind `c`.
    bool Expect(char c) {
        if (!IsPunct(c)) return Fail(std::string("expected '") + c + "'");
        return Advance();
    }
    bool Integer(DWORD* value);
    bool Index(DWORD* value);
    bool Technique();
    bool Pass(EffectPass* pass);
    bool Assignment(EffectPass* pass);
    bool ParamRef(EffectParamType type, int* param);
    bool VertexShaderValue(EffectAssignment* a);
    bool PixelShaderValue(EffectAssignment* a);

    Reader reader_;
    // Filled while parsing and looked up for parameter references. It belongs to ParseEffect and
    // has to outlive the parser.
    EffectDescription* out_;
    Token token_;
    std::string error_;
};

// Takes decimal or 0x-prefixed hexadecimal up to 0xFFFFFFFF, then advances past the number.
bool Parser::Integer(DWORD* value) {
    if (token_.type != Token::Number) return Fail("expected a number");
    const std::string& t = token_.text;
    char* end = nullptr;
    unsigned long long v;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        v = std::strtoull(t.c_str() + 2, &end, 16);
    else
        v = std::strtoull(t.c_str(), &end, 10);
    // strtoull would accept a minus sign and wrap the value, so the sign is refused by itself. The
    // end test rejects leftovers such as "1.5" or "12ab".
    if (t[0] == '-' || end != t.c_str() + t.size() || v > 0xFFFFFFFFull) return Fail("bad number '" + t + "'");
    *value = static_cast<DWORD>(v);
    return Advance();
}

// Reads a bracketed number such as "[3]"; range limits are left to the caller, as they differ by
// use.
bool Parser::Index(DWORD* value) {
    if (!Expect('[')) return false;
    if (!Integer(value)) return false;
    return Expect(']');
}

// Reads "<name>" and stores the parameter's position in params. The name must have been declared
// earlier and with exactly the wanted type.
bool Parser::ParamRef(EffectParamType type, int* param) {
    if (!Expect('<')) return false;
    if (token_.type != Token::Word) return Fail("expected a parameter name");
    const std::string name = token_.text;
    int found = -1;
    for (size_t i = 0; i < out_->params.size(); ++i)
        if (out_->params[i].name == name) found = static_cast<int>(i);
    if (found < 0) return Fail("undeclared parameter '" + name + "'");
    if (out_->params[static_cast<size_t>(found)].type != type) return Fail("parameter '" + name + "' of the wrong type");
    *param = found;
    if (!Advance()) return false;
    return Expect('>');
}

// Declarations all come before the first technique. A declaration after that ends in "expected
// TECHNIQUE", so references in a pass can be resolved at once against a complete list.
bool Parser::Run(std::string* error) {
    bool ok = Advance();
    // Declarations.
    while (ok && token_.type == Token::Word) {
        EffectParamType type;
        if (SameWord(token_.text, "TEXTURE"))
            type = EffectParamType::Texture;
        else if (SameWord(token_.text, "MATRIX"))
            type = EffectParamType::Matrix;
        else if (SameWord(token_.text, "VECTOR"))
            type = EffectParamType::Vector;
        else if (SameWord(token_.text, "DWORD"))
            type = EffectParamType::Dword;
        else
            break;
        ok = Advance();
        if (!ok) break;
        if (token_.type != Token::Word) {
            ok = Fail("expected a parameter name");
            break;
        }
        // Names are compared with case, so "World" and "world" are two parameters. Refusing
        // repeats makes the lookups by name unambiguous.
        for (const EffectParam& p : out_->params)
            if (p.name == token_.text) ok = Fail("parameter '" + token_.text + "' declared twice");
        if (!ok) break;
        out_->params.push_back({token_.text, type});
        ok = Advance() && Expect(';');
    }
    while (ok && token_.type != Token::End) {
        if (token_.type == Token::Word && SameWord(token_.text, "TECHNIQUE"))
            ok = Technique();
        else
            ok = Fail("expected TECHNIQUE");
    }
    // A text of declarations alone, or an empty one, is an error.
    if (ok && out_->techniques.empty()) ok = Fail("no technique");
    if (!ok && error) *error = error_;
    return ok;
}

bool Parser::Technique() {
    if (!Advance()) return false;
    if (token_.type != Token::Word) return Fail("expected a technique name");
    // Built locally and appended only after its closing brace, so `techniques` holds complete
    // entries.
    EffectTechnique t;
    t.name = token_.text;
    if (!Advance() || !Expect('{')) return false;
    while (!IsPunct('}')) {
        // The end of the text lands here too, as End is not a word, so an unclosed technique
        // cannot loop forever.
        if (token_.type != Token::Word || !SameWord(token_.text, "PASS")) return Fail("expected PASS or '}'");
        if (!Advance()) return false;
        if (token_.type != Token::Word) return Fail("expected a pass name");
        EffectPass p;
        p.name = token_.text;
        if (!Advance() || !Expect('{')) return false;
        if (!Pass(&p)) return false;
        t.passes.push_back(std::move(p));
    }
    if (!Advance()) return false;
    out_->techniques.push_back(std::move(t));
    return true;
}

// Entered behind the pass's '{'. It consumes the '}' as well, so Technique continues at the next
// PASS or at its own '}'.
bool Parser::Pass(EffectPass* pass) {
    while (!IsPunct('}')) {
        if (token_.type == Token::End) return Fail("pass not closed");
        if (!Assignment(pass)) return false;
    }
    return Advance();
}

// Reads one "name = value;" and appends it. The name alone decides between shaders, textures and
// constants; for the rest a following '[' decides between stage state and render state.
bool Parser::Assignment(EffectPass* pass) {
    if (token_.type != Token::Word) return Fail("expected a state name");
    const std::string name = token_.text;
    const int line = token_.line;
    EffectAssignment a;
    if (!Advance()) return false;
    // The whole name is compared, so VertexShaderConstant does not match here and reaches its own
    // branch below.
    if (SameWord(name, "VertexShader") || SameWord(name, "PixelShader")) {
        const bool vertex = SameWord(name, "VertexShader");
        if (!Expect('=')) return false;
        if (vertex ? !VertexShaderValue(&a) : !PixelShaderValue(&a)) return false;
        pass->assignments.push_back(a);
        return Expect(';');
    }
    if (SameWord(name, "Texture")) {
        a.target = EffectTarget::Texture;
        if (!Index(&a.stage)) return false;
        if (a.stage > 7) return Fail("stage above 7");
        if (!Expect('=') || !ParamRef(EffectParamType::Texture, &a.param)) return false;
        pass->assignments.push_back(a);
        return Expect(';');
    }
    const char* constant = "VertexShaderConstant";
    // Matches by prefix, because a register count may be attached to the name:
    // "VertexShaderConstant4[8]" sets four registers, c8 to c11.
    if (name.size() >= std::strlen(constant) && SameWord(name.substr(0, std::strlen(constant)), constant)) {
        a.target = EffectTarget::VertexConstant;
        const std::string digits = name.substr(std::strlen(constant));
        a.count = 1;
        if (!digits.empty()) {
            // One digit from 1 to 4, or none at all for a single register.
            if (digits.size() > 1 || digits[0] < '1' || digits[0] > '4') return Fail("bad register count");
            a.count = static_cast<DWORD>(digits[0] - '0');
        }
        if (!Index(&a.state)) return false;
        // The first test is needed because the sum is unsigned: index 0xFFFFFFFF plus 1 wraps to 0
        // and would pass the second. Index 92 with count 4 gives 96 and just fits; 93 does not.
        if (a.state >= 96 || a.state + a.count > 96) return Fail("constant past c95");
        if (!Expect('=')) return false;
        if (IsPunct('<')) {
            if (!Expect('<')) return false;
            if (token_.type != Token::Word) return Fail("expected a parameter name");
            int found = -1;
            for (size_t i = 0; i < out_->params.size(); ++i)
                if (out_->params[i].name == token_.text) found = static_cast<int>(i);
            if (found < 0) return Fail("undeclared parameter '" + token_.text + "'");
            const EffectParamType type = out_->params[static_cast<size_t>(found)].type;
            // A matrix needs exactly four registers and no other type may fill four. Textures
            // never go into constants.
            if (type == EffectParamType::Texture || (type == EffectParamType::Matrix) != (a.count == 4))
                return Fail("parameter '" + token_.text + "' of the wrong type");
            a.param = found;
            if (!Advance() || !Expect('>')) return false;
        } else {
            if (a.count != 1) return Fail("a fixed constant fills one register");
            if (!Expect('{')) return false;
            for (int k = 0; k < 4; ++k) {
                if (token_.type != Token::Number) return Fail("expected a number");
                // A float may carry the language's 'f' suffix ("0.5f").
                std::string number = token_.text;
                if (number.size() > 1 && (number.back() == 'f' || number.back() == 'F')) number.pop_back();
                char* end = nullptr;
                a.floats[k] = std::strtof(number.c_str(), &end);
                // The conversion must use up the whole token, which rejects a lone "-" and text
                // such as "1.2.3".
                if (number.empty() || end != number.c_str() + number.size())
                    return Fail("bad number '" + token_.text + "'");
                if (!Advance()) return false;
                // Commas stand between the four numbers, not after the last.
                if (k < 3 && !Expect(',')) return false;
            }
            if (!Expect('}')) return false;
        }
        pass->assignments.push_back(a);
        return Expect(';');
    }
    // A render state, or a stage state with its stage in brackets.
    Kind kind = Kind::Number;
    bool found = false;
    if (IsPunct('[')) {
        // The stage states are searched by name, and the loop stops at the first match. The number
        // found becomes a.state and also selects the kind of value words.
        for (DWORD s = 0; s < D3DTSS_STATE_COUNT && !found; ++s) {
            if (SameWord(name, D3D8StageStateName(static_cast<D3DTEXTURESTAGESTATETYPE>(s)))) {
                a.target = EffectTarget::StageState;
                a.state = s;
                kind = StageStateKind(s);
                found = true;
            }
        }
        if (!found) return Fail("unknown stage state '" + name + "'");
        if (!Index(&a.stage)) return false;
        if (a.stage > 7) return Fail("stage above 7");
    } else {
        // Without brackets the name is looked up among the render states only, so a stage state
        // written without its stage is not found through its own table.
        for (DWORD s = 0; s < D3DRS_STATE_COUNT && !found; ++s) {
            if (SameWord(name, D3D8RenderStateName(static_cast<D3DRENDERSTATETYPE>(s)))) {
                a.target = EffectTarget::RenderState;
                a.state = s;
                kind = RenderStateKind(s);
                found = true;
            }
        }
        if (!found) return Fail("unknown render state '" + name + "'");
    }
    (void)line;
    if (!Expect('=')) return false;
    // Three forms of value: a DWORD parameter, a number stored as it stands without a check
    // against the state's range, or a word from the table of the state's kind.
    if (IsPunct('<')) {
        if (!ParamRef(EffectParamType::Dword, &a.param)) return false;
    } else if (token_.type == Token::Number) {
        if (!Integer(&a.value)) return false;
    } else if (token_.type == Token::Word) {
        if (!EnumValue(kind, token_.text, &a.value)) return Fail("value '" + token_.text + "' does not fit " + name);
        if (!Advance()) return false;
    } else {
        return Fail("missing value of " + name);
    }
    pass->assignments.push_back(a);
    return Expect(';');
}

// Reads "decl { ... } asm { ... }". The declaration becomes D3DVSD tokens and a bit set of fed
// registers, which the assembler needs to tell supplied inputs from missing ones.
bool Parser::VertexShaderValue(EffectAssignment* a) {
    a->target = EffectTarget::VertexShader;
    EffectVertexProgram program;
    if (token_.type != Token::Word || !SameWord(token_.text, "decl")) return Fail("expected decl");
    if (!Advance() || !Expect('{')) return false;
    uint32_t declared = 0;
    // -1 until a stream has been chosen, either by name or by default at the first register.
    int stream = -1;
    while (!IsPunct('}')) {
        if (token_.type != Token::Word) return Fail("expected a declaration");
        if (SameWord(token_.text, "stream")) {
            if (!Advance()) return false;
            DWORD s;
            if (!Integer(&s)) return false;
            if (s > 1) return Fail("stream above 1");
            stream = static_cast<int>(s);
            program.declaration.push_back(D3DVSD_STREAM(s));
            if (!Expect(';')) return false;
            continue;
        }
        const std::string type = token_.text;
        if (!Advance()) return false;
        if (token_.type != Token::Word || token_.text.size() < 2 ||
            (token_.text[0] != 'v' && token_.text[0] != 'V'))
            return Fail("expected an input register");
        char* end = nullptr;
        const long reg = std::strtol(token_.text.c_str() + 1, &end, 10);
        // Requires the digits to run to the end of the word and a register of v0 to v15, which
        // also keeps the shift by `reg` within the 32-bit set.
        if (end != token_.text.c_str() + token_.text.size() || reg < 0 || reg > 15)
            return Fail("bad input register '" + token_.text + "'");
        if (!Advance()) return false;
        DWORD n;
        if (!Index(&n)) return false;
        DWORD dt;
        // The bracketed number is a component count. The FLOAT1 to FLOAT4 codes are consecutive,
        // so "float v0[3]" gives FLOAT1 + 2, which is FLOAT3. A colour counts as 1 and ubyte as 4.
        if (SameWord(type, "float") && n >= 1 && n <= 4)
            dt = D3DVSDT_FLOAT1 + (n - 1);
        else if (SameWord(type, "d3dcolor") && n == 1)
            dt = D3DVSDT_D3DCOLOR;
        else if (SameWord(type, "ubyte") && n == 4)
            dt = D3DVSDT_UBYTE4;
        else
            return Fail("unknown input type '" + type + "'");
        if (stream < 0) {
            // Stream 0 needs no naming.
            stream = 0;
            program.declaration.push_back(D3DVSD_STREAM(0));
        }
        // Bit n stands for vn: after v0 and v3 the set is 1 + 8 = 9, and a second v3 is caught
        // here.
        if (declared & (1u << reg)) return Fail("input register declared twice");
        declared |= 1u << reg;
        program.declaration.push_back(D3DVSD_REG(static_cast<DWORD>(reg), dt));
        if (!Expect(';')) return false;
    }
    if (!Advance()) return false;
    program.declaration.push_back(D3DVSD_END());
    if (token_.type != Token::Word || !SameWord(token_.text, "asm")) return Fail("expected asm");
    std::string body;
    int first = 0;
    // The reader is just past "asm": the block's '{' comes next.
    if (!Advance() || !IsPunct('{')) return Fail("expected '{'");
    // No Advance may come between the '{' and this call, or the first assembly word would already
    // have been taken out of the block.
    if (!reader_.AsmBody(&body, &first)) return Fail("assembly block not closed");
    std::string e;
    if (!AssembleVertexShader(body.data(), body.size(), declared, &program.arb, &e))
        return Fail("vertex shader, " + e);
    // The size before the push is the index the new program gets.
    a->program = static_cast<int>(out_->vertexPrograms.size());
    out_->vertexPrograms.push_back(std::move(program));
    return Advance();
}

// Like the vertex shader value but without a declaration: an assembly block alone, whose result is
// indexed in pixelPrograms, a list numbered separately from the vertex programs.
bool Parser::PixelShaderValue(EffectAssignment* a) {
    a->target = EffectTarget::PixelShader;
    if (token_.type != Token::Word || !SameWord(token_.text, "asm")) return Fail("expected asm");
    if (!Advance() || !IsPunct('{')) return Fail("expected '{'");
    std::string body;
    int first = 0;
    if (!reader_.AsmBody(&body, &first)) return Fail("assembly block not closed");
    std::string program, e;
    if (!AssemblePixelShader(body.data(), body.size(), &program, &e)) return Fail("pixel shader, " + e);
    a->program = static_cast<int>(out_->pixelPrograms.size());
    out_->pixelPrograms.push_back(std::move(program));
    return Advance();
}

} // namespace

// `error` may be null. On success `effect` is replaced as a whole, not merged with what it held
// before.
bool ParseEffect(const char* text, size_t length, EffectDescription* effect, std::string* error) {
    EffectDescription out;
    std::string e;
    if (!text) {
        if (error) *error = "no text";
        return false;
    }
    Parser p(text, length, &out);
    if (!p.Run(&e)) {
        if (error) *error = e;
        return false;
    }
    *effect = std::move(out);
    return true;
}

} // namespace d3d8
