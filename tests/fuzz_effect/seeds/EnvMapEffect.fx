TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR posCamera;

TECHNIQUE T0
{
    PASS P00
    {
      Texture[0] = <texEnvMap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      Texture[1] = <texMap>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Diffuse;
      ColorOp[1] = Add;
      ColorArg1[1] = Texture;
      ColorArg2[1] = Current;
      AlphaOp[1] = SelectArg1;
      AlphaArg1[1] = Current;
      ColorOp[2] = Disable;
      AlphaOp[2] = Disable;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant4[8] = <matLight>;
      VertexShaderConstant1[12] = <vecLight>;
      VertexShaderConstant1[13] = <posCamera>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };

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
        m4x4 oPos, r0, c4
        m3x3 r1.xyz, v3, c0
        mov r3.xyz, -r1
        m3x3 r2.xyz, r3, c8
        mad oT0.xy, r2, -c14.x, c14.x
        dp3 oD0, r3, c12
        mov oT1.xy, v7
      };
    }
}

TECHNIQUE T1
{
    PASS P10
    {
      Texture[0] = <texEnvMap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Diffuse;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant4[8] = <matLight>;
      VertexShaderConstant1[12] = <vecLight>;
      VertexShaderConstant1[13] = <posCamera>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };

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
        m4x4 oPos, r0, c4
        m3x3 r1.xyz, v3, c0
        mov r3.xyz, -r1
        m3x3 r2.xyz, r3, c8
        mad oT0.xy, r2, -c14.x, c14.x
        dp3 oD0, r3, c12
      };
    }

    PASS P11
    {
      Texture[0] = <texMap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Texture;
      AlphaOp[0] = Disable;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = One;
      DestBlend = One;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant4[8] = <matLight>;
      VertexShaderConstant1[12] = <vecLight>;
      VertexShaderConstant1[13] = <posCamera>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };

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
        m4x4 oPos, r0, c4
        mov oT0.xy, v7
      };
    }
}
