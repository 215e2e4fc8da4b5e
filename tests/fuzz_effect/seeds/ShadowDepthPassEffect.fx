MATRIX matView;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;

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
      StencilPass = Decr;
      StencilZFail = Keep;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <Light>;
      VertexShaderConstant1[9] = <Len>;
      VertexShaderConstant1[19] = { 0.0, 1.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        float v7[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m3x3 r1.xyz, v3, c0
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
      ZFunc = Less;
      StencilPass = Incr;
      StencilZFail = Keep;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <Light>;
      VertexShaderConstant1[9] = <Len>;
      VertexShaderConstant1[19] = { 0.0, 1.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        float v7[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m3x3 r1.xyz, v3, c0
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
