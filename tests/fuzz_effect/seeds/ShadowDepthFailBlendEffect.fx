MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;

TECHNIQUE T0
{
    PASS P0
    {
      ColorOp[0] = Disable;
      AlphaOp[0] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = Zero;
      DestBlend = One;
      ZWriteEnable = False;
      ShadeMode = Flat;
      StencilEnable = True;
      StencilFunc = Always;
      StencilFail = Keep;
      StencilRef = 0x1;
      StencilMask = 0xffffffff;
      StencilWriteMask = 0xffffffff;
      CullMode = Ccw;
      ZEnable = True;
      StencilPass = Keep;
      StencilZFail = Incr;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <Light>;
      VertexShaderConstant1[9] = <Len>;
      VertexShaderConstant1[20] = <Interpolant>;
      VertexShaderConstant1[19] = { 0.0, 1.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        stream 0;
        float v0[3];
        float v3[3];
        float v7[2];
        stream 1;
        float v1[3];
        float v4[3];
        float v8[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 r7, v1, c0
        add r7, r7, -r0
        mad r0, r7, c20.x, r0
        m3x3 r1.xyz, v3, c0
        m3x3 r8.xyz, v4, c0
        add r8.xyz, r8, -r1
        mad r1.xyz, r8, c20.x, r1
        add r2.xyz, r0, -c8
        dp3 r2.w, r2, r2
        rsq r2.w, r2.w
        mul r2.xyz, r2, r2.w
        dp3 r3.x, r2, r1
        slt r3.y, r3.x, c19.x
        mul r3.z, r3.y, v7.x
        mul r3.z, r3.z, c9.x
        mad r0.xyz, r2, r3.z, r0
        m4x4 oPos, r0, c4
      };
    }

    PASS P1
    {
      ColorOp[0] = Disable;
      AlphaOp[0] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = Zero;
      DestBlend = One;
      ZWriteEnable = False;
      ShadeMode = Flat;
      StencilEnable = True;
      StencilFunc = Always;
      StencilFail = Keep;
      StencilRef = 0x1;
      StencilMask = 0xffffffff;
      StencilWriteMask = 0xffffffff;
      CullMode = Cw;
      ZEnable = True;
      StencilPass = Keep;
      StencilZFail = Decr;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <Light>;
      VertexShaderConstant1[9] = <Len>;
      VertexShaderConstant1[20] = <Interpolant>;
      VertexShaderConstant1[19] = { 0.0, 1.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        stream 0;
        float v0[3];
        float v3[3];
        float v7[2];
        stream 1;
        float v1[3];
        float v4[3];
        float v8[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 r7, v1, c0
        add r7, r7, -r0
        mad r0, r7, c20.x, r0
        m3x3 r1.xyz, v3, c0
        m3x3 r8.xyz, v4, c0
        add r8.xyz, r8, -r1
        mad r1.xyz, r8, c20.x, r1
        add r2.xyz, r0, -c8
        dp3 r2.w, r2, r2
        rsq r2.w, r2.w
        mul r2.xyz, r2, r2.w
        dp3 r3.x, r2, r1
        slt r3.y, r3.x, c19.x
        mul r3.z, r3.y, v7.x
        mul r3.z, r3.z, c9.x
        mad r0.xyz, r2, r3.z, r0
        m4x4 oPos, r0, c4
      };
    }
}
