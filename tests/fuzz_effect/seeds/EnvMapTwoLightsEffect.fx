TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR vecLight2;
VECTOR posCamera;
VECTOR ambient;

TECHNIQUE T0
{
    PASS P0
    {
      Texture[0] = <texMap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      Texture[1] = <texEnvMap>;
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
      VertexShaderConstant1[13] = <vecLight2>;
      VertexShaderConstant1[17] = <posCamera>;
      VertexShaderConstant1[18] = <ambient>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
      VertexShaderConstant1[16] = { 48.1, 1.0, -1.0, 0.0 };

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
        dp3 r4, r3, c12
        max r4, r4, c18
        dp3 r5, r3, c13
        max r5, r5, c18
        add r4, r4, r5
        min oD0, r4, c15
        add r6.xyz, r0, -c17
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mul r6.xyz, r6, r6.w
        add r7.xyz, r1, r1
        add r7.xyz, r6, -r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mov r8.xyz, -r7
        m3x3 r9.xyz, r8, c8
        max r9.xy, r9, c16.z
        min r9.xy, r9, c16.y
        mad oT1.xy, r9, c14.x, c14.x
        mov oT0.xy, v7
      };
    }
}

TECHNIQUE T1
{
    PASS P0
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
      AlphaBlendEnable = False;
      SrcBlend = One;
      DestBlend = One;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant4[8] = <matLight>;
      VertexShaderConstant1[12] = <vecLight>;
      VertexShaderConstant1[13] = <vecLight2>;
      VertexShaderConstant1[17] = <posCamera>;
      VertexShaderConstant1[18] = <ambient>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
      VertexShaderConstant1[16] = { 48.1, 1.0, -1.0, 0.0 };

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
        dp3 r4, r3, c12
        max r4, r4, c18
        dp3 r5, r3, c13
        max r5, r5, c18
        add r4, r4, r5
        min oD0, r4, c15
        mov oT0.xy, v7
      };
    }

    PASS P1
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
      AlphaBlendEnable = True;
      SrcBlend = One;
      DestBlend = One;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant4[8] = <matLight>;
      VertexShaderConstant1[12] = <vecLight>;
      VertexShaderConstant1[13] = <vecLight2>;
      VertexShaderConstant1[17] = <posCamera>;
      VertexShaderConstant1[18] = <ambient>;
      VertexShaderConstant1[14] = { 0.5, 0.75, 0.0, 0.5 };
      VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
      VertexShaderConstant1[16] = { 48.1, 1.0, -1.0, 0.0 };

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
        add r6.xyz, r0, -c17
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mul r6.xyz, r6, r6.w
        add r7.xyz, r1, r1
        add r7.xyz, r6, -r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mov r8.xyz, -r7
        m3x3 r9.xyz, r8, c8
        max r9.xy, r9, c16.z
        min r9.xy, r9, c16.y
        mad oT0.xy, r9, c14.x, c14.x
      };
    }
}
