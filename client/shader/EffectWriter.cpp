// The fixed parts of the effect text: passes, their render states with the
// stencil presets, the vertex shader's constant bindings, declaration and
// head, the pixel shader's head; and the ARB declarations of a pass.
#include <cstring>
#include <initializer_list>

#include "shader/RenderStateTable.h"
#include "shader/ShaderScript.h"

// Appends the fixed text of a pass to lines, around the instructions that the code generators add.
// The pieces nest, so the order of calls matters: the pass is opened, its states are written, each
// shader's header is followed by its instructions and its closing call, and ClosePass comes last.
// The ARB form of the vertex header writes to the pass's own list in arbCode instead and opens no
// block. Both shader headers also restart the count of temporaries.
void CShaderScript::OpenPass(int pass) {
    Emit(&lines, "PASS P%d", pass);
    Emit(&lines, "%s", "{");
}

void CShaderScript::WriteRenderStates(int techniqueIndex, int pass) {
    // The states are copied into the working block, which the next call overwrites. The table is
    // flat, with one row of kShaderMaxPasses entries for each technique, so a pass number beyond
    // the row would read another technique's states.
    RenderStateBlock* block = WorkingRenderStateBlock();
    *block = renderStates[techniqueIndex * kShaderMaxPasses + pass];
    for (int i = 0; i < kRenderStateTextureStages; i++) {
        if (block->textures[i]) Emit(&lines, "Texture[%d] = <%s>;", i, block->textures[i]);
    }
    for (int slot = 0; slot <= 60; slot++) {
        int value = block->states[slot];
        // An undefined slot writes no line, so the pass does not set that state at all.
        if (value == kRenderStateUndefined) continue;
        const char* name = StateEffectName(StateKeyBySlot(slot));
        const char* text = ValueEffectName(StateValueKey(value));
        Emit(&lines, "%s = %s;", name ? name : "", text ? text : "");
    }
    // The row whose value stands in the stencil slot is written, and a value without a row writes
    // nothing. In the comparing rows Replace stores the reference value: RS_EQUAL_ONE therefore
    // leaves the buffer as it was, while RS_NOT_ONE turns each pixel it draws into 1, so that a
    // second triangle over the same pixel fails the test. Null entries pad the shorter rows.
    static const struct {
        int value;
        const char* lines[4];
    } stencil[] = {
        {RS_INCREMENT,
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Incr;"}},
        {RS_DECREMENT,
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Decr;"}},
        {RS_SET_ONE,
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Replace;"}},
        {RS_EQUAL_ZERO, {"StencilRef = 0x0;", "StencilFunc = Equal;", "StencilPass = Replace;", nullptr}},
        {RS_EQUAL_ONE, {"StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;", nullptr}},
        {RS_ALWAYS, {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;", nullptr}},
        {RS_NOT_ONE, {"StencilRef = 0x1;", "StencilFunc = NotEqual;", "StencilPass = Replace;", nullptr}},
        {RS_NOT_ZERO, {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;", nullptr}},
        {RS_LEQUAL_ONE, {"StencilRef = 0x1;", "StencilFunc = LessEqual;", "StencilPass = Replace;", nullptr}},
        {RS_GEQUAL_ONE,
         {"StencilRef = 0x1;", "StencilFunc = GreaterEqual;", "StencilPass = Replace;", nullptr}},
    };
    for (const auto& preset : stencil) {
        if (preset.value != block->states[kStencilSlot]) continue;
        for (const char* line : preset.lines) {
            if (line) Emit(&lines, "%s", line);
        }
    }
    // SrcBlend Zero with DestBlend One computes 0 * source + 1 * destination, so these passes
    // leave the colours on screen unchanged and touch only stencil or depth. RS_STENCIL_NOZTEST
    // differs from RS_STENCIL in StencilZFail: Replace updates the stencil even where the depth
    // test fails. These lines follow the stencil preset, so their StencilFunc comes later in the
    // text.
    static const struct {
        int value;
        const char* lines[8];
    } targets[] = {
        {RS_STENCIL,
         {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
          "StencilZFail = Keep;", "StencilFail = Keep;", "StencilEnable = True;", "ShadeMode = Flat;"}},
        {RS_RENDER, {"StencilEnable = False;", "ShadeMode = Gouraud;"}},
        {RS_BOTH,
         {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;", "ShadeMode = Gouraud;"}},
        {RS_STENCIL_NOZTEST,
         {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
          "StencilZFail = Replace;", "StencilFail = Keep;", "StencilEnable = True;", "ShadeMode = Flat;"}},
        {RS_ZBUFFER,
         {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "ZWriteEnable = True;"}},
    };
    for (const auto& preset : targets) {
        if (preset.value != block->states[kRenderTargetSlot]) continue;
        for (const char* line : preset.lines) {
            if (line) Emit(&lines, "%s", line);
        }
    }
    Emit(&lines, "%s", "");
}

void CShaderScript::WriteVertexShaderHeader(int pass, int format, int outputs) {
    tempHighWater = 0;
    const bool morph = (format & SHADER_FORMAT_MORPH) != 0;
    if (format & SHADER_FLAG_ARB) {
        // The mask keeps the index inside the array, and equals a remainder only while
        // kShaderMaxPrograms is a power of two. Lines for this list carry no ';', because
        // BuildArbProgram adds it.
        TextLineList* list = &arbCode[pass & (kShaderMaxPrograms - 1)];
        struct Attribute {
            int flag;
            const char* line;
        };
        // A morph vertex has a fixed set of inputs, two positions and two normals among them, so
        // the other format bits are not looked at.
        if (morph) {
            for (const char* line : {"ATTRIB iPos = vertex.attrib[0]", "ATTRIB iPos2 = vertex.attrib[1]",
                                     "ATTRIB iNorm = vertex.attrib[2]", "ATTRIB iNorm2 = vertex.attrib[3]",
                                     "ATTRIB iTexture0 = vertex.attrib[8]"}) {
                Emit(list, "%s", line);
            }
        } else {
            // Blending needs both weights and indices, so its flag stands in two rows.
            static const Attribute attributes[] = {
                {SHADER_FORMAT_XYZ, "ATTRIB iPos = vertex.attrib[0]"},
                {SHADER_FORMAT_BLEND, "ATTRIB iWeights = vertex.attrib[1]"},
                {SHADER_FORMAT_BLEND, "ATTRIB iWIndices = vertex.attrib[6]"},
                {SHADER_FORMAT_NORMAL, "ATTRIB iNorm = vertex.attrib[2]"},
                {SHADER_FORMAT_DIFFUSE, "ATTRIB iDiffuse = vertex.attrib[3]"},
                {SHADER_FORMAT_SPECULAR, "ATTRIB iSpecular = vertex.attrib[4]"},
                {SHADER_FORMAT_TEX0, "ATTRIB iTexture0 = vertex.attrib[8]"},
                {SHADER_FORMAT_TEX1, "ATTRIB iTexture1 = vertex.attrib[9]"},
                {SHADER_FORMAT_TEX2, "ATTRIB iTexture2 = vertex.attrib[10]"},
            };
            for (const Attribute& a : attributes) {
                if (format & a.flag) Emit(list, "%s", a.line);
            }
        }
        Emit(list, "%s", "");
        // Each bit of outputs declares one result: 0x4 the position, 0x10 and 0x20 the two
        // colours, and 0x40 upwards the texture coordinates. For example 0xC4 declares oPos,
        // oTexture0 and oTexture1.
        if (outputs & 0x4) Emit(list, "%s", "OUTPUT oPos = result.position");
        if ((outputs & 0x10) && (outputs & 0x20)) {
            Emit(list, "%s", "OUTPUT oDiffuse = result.color.primary");
        } else if (outputs & 0x10) {
            Emit(list, "%s", "OUTPUT oDiffuse = result.color");
        }
        if (outputs & 0x20) Emit(list, "%s", "OUTPUT oSpecular = result.color.secondary");
        for (int i = 0; i < 5; i++) {
            if (outputs & (0x40 << i)) Emit(list, "OUTPUT oTexture%d = result.texcoord[%d]", i, i);
        }
        Emit(list, "%s", "");
        Emit(list, "%s", "ADDRESS A0");
        Emit(list, "%s", "");
        return;
    }
    Emit(&lines, "%s", "");
    // Here a constant keeps its register number, unlike the packed slots of WriteArbParams. A
    // matrix fills four registers, so one named m at register 4 gives "VertexShaderConstant4[4] =
    // <m>;". A constant with a value is written as a literal, and one without is bound to the
    // effect parameter of its name.
    for (int r = 0; r < 96 && r < constRegisterCount; r++) {
        if (!constNames[r]) continue;
        int size = (constTypes[r] & 0xffff) == SHADER_CONST_MATRIX ? 4 : 1;
        if (constValues[r]) {
            Emit(&lines, "VertexShaderConstant%d[%d] = { %s };", size, r, constValues[r]);
        } else {
            Emit(&lines, "VertexShaderConstant%d[%d] = <%s>;", size, r, constNames[r]);
        }
    }
    Emit(&lines, "%s", "");
    Emit(&lines, "%s", "VertexShader =");
    Emit(&lines, "%s", "decl");
    Emit(&lines, "%s", "{");
    // The inputs are described in one of two places: in the decl block, or by dcl_ instructions
    // after the version line, in which case the decl block stays empty. Both use the same v
    // registers for the same data.
    const bool dcl = (format & SHADER_FLAG_DCL) != 0;
    if (!dcl) {
        if (morph) {
            for (const char* line : {"stream 0;", "float v0[3];", "float v3[3];", "float v7[2];", "stream 1;",
                                     "float v1[3];", "float v4[3];", "float v8[2];"}) {
                Emit(&lines, "%s", line);
            }
        } else {
            // Offsets in the stream follow from the order and size of these entries, so they must
            // match the vertex layout in memory: position, normal and one texture pair make 12 +
            // 12 + 8 = 32 bytes.
            if (format & SHADER_FORMAT_XYZ) Emit(&lines, "%s", "float v0[3];");
            if (format & SHADER_FORMAT_BLEND) {
                Emit(&lines, "%s", "float v1[4];");
                Emit(&lines, "%s", "ubyte v2[4];");
            }
            if (format & SHADER_FORMAT_NORMAL) Emit(&lines, "%s", "float v3[3];");
            if (format & SHADER_FORMAT_DIFFUSE) Emit(&lines, "%s", "d3dcolor v5[1];");
            if (format & SHADER_FORMAT_SPECULAR) Emit(&lines, "%s", "d3dcolor v6[1];");
            if (format & SHADER_FORMAT_TEX0) Emit(&lines, "%s", "float v7[2];");
            if (format & SHADER_FORMAT_TEX1) Emit(&lines, "%s", "float v8[2];");
            if (format & SHADER_FORMAT_TEX2) Emit(&lines, "%s", "float v9[2];");
        }
    }
    Emit(&lines, "%s", "}");
    Emit(&lines, "%s", "asm");
    Emit(&lines, "%s", "{");
    Emit(&lines, "%s", "vs.1.1");
    if (dcl) {
        if (morph) {
            for (const char* line : {"dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3",
                                     "dcl_normal1 v4", "dcl_texcoord v7"}) {
                Emit(&lines, "%s", line);
            }
        } else {
            if (format & SHADER_FORMAT_XYZ) Emit(&lines, "%s", "dcl_position v0");
            if (format & SHADER_FORMAT_BLEND) {
                Emit(&lines, "%s", "dcl_blendweight v1");
                Emit(&lines, "%s", "dcl_blendindices v2");
            }
            if (format & SHADER_FORMAT_NORMAL) Emit(&lines, "%s", "dcl_normal v3");
            if (format & SHADER_FORMAT_DIFFUSE) Emit(&lines, "%s", "dcl_color0 v5");
            if (format & SHADER_FORMAT_SPECULAR) Emit(&lines, "%s", "dcl_color1 v6");
            if (format & SHADER_FORMAT_TEX0) Emit(&lines, "%s", "dcl_texcoord0 v7");
            if (format & SHADER_FORMAT_TEX1) Emit(&lines, "%s", "dcl_texcoord1 v8");
            if (format & SHADER_FORMAT_TEX2) Emit(&lines, "%s", "dcl_texcoord2 v9");
        }
    }
}

// The semicolon ends the whole VertexShader assignment, not just the asm block. As the line starts
// with '}', GetText also steps its indent back here.
void CShaderScript::CloseVertexShader() {
    Emit(&lines, "%s", "};");
    Emit(&lines, "%s", "");
}

void CShaderScript::WritePixelShaderHeader(int, int, int) {
    tempHighWater = 0;
    Emit(&lines, "%s", "PixelShader =");
    Emit(&lines, "%s", "asm");
    Emit(&lines, "%s", "{");
    Emit(&lines, "%s", "ps.1.4");
    Emit(&lines, "%s", "");
    // What the vertex shader left behind is dropped before Out is resolved, since Out has to be
    // the name that gets the first register.
    ClearOperandCache();
    RestartScratchPool();
    // The name Out, declared nowhere, takes r0: the register that holds the
    // result of a ps.1.4 shader.
    ResolveOperand("Out");
    // Unnamed temporaries are numbered from the end of the named ones, so an intermediate result
    // does not land in the register of Out.
    nextTemp = namedTempCount;
    phaseWritten = 0;
    // Constants must be defined before the first instruction. One that has a name but no value
    // gets no def and has to be set from outside the shader.
    for (int i = 0; i < kShaderMaxPsConsts; i++) {
        if (psConstNames[i] && psConstValues[i]) Emit(&lines, "def  c%d, %s", i, psConstValues[i]);
    }
    Emit(&lines, "%s", "");
}

void CShaderScript::ClosePixelShader() {
    Emit(&lines, "%s", "};");
}

// This brace matches the one from OpenPass, so both shader blocks must already be closed.
void CShaderScript::ClosePass() {
    Emit(&lines, "%s", "");
    Emit(&lines, "%s", "}");
}
