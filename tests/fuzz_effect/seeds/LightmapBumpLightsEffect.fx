VECTOR vecLight1;
VECTOR vecLight2;
VECTOR vecLight3;
VECTOR vecVar1;
VECTOR vecVar2;
VECTOR vecVar3;
TEXTURE tex;
TEXTURE lightmap;
TEXTURE vectors;
TEXTURE bump;
DWORD transparent;
MATRIX matWorld;
MATRIX matViewProj;

TECHNIQUE T0
{
    PASS P0
    {
      Texture[0] = <lightmap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = Linear;
      Texture[1] = <tex>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      Texture[2] = <vectors>;
      AddressU[2] = Wrap;
      AddressV[2] = Wrap;
      MinFilter[2] = Linear;
      MagFilter[2] = Linear;
      MipFilter[2] = None;
      Texture[3] = <bump>;
      AddressU[3] = Wrap;
      AddressV[3] = Wrap;
      MinFilter[3] = Linear;
      MagFilter[3] = Linear;
      MipFilter[3] = Linear;
      AlphaBlendEnable = <transparent>;
      SrcBlend = InvSrcAlpha;
      DestBlend = SrcAlpha;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <vecLight1>;
      VertexShaderConstant1[9] = <vecLight2>;
      VertexShaderConstant1[10] = <vecLight3>;
      VertexShaderConstant1[11] = <vecVar1>;
      VertexShaderConstant1[12] = <vecVar2>;
      VertexShaderConstant1[13] = <vecVar3>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 oPos, r0, c4
        add r6.xyz, r0, -c8
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mul r2.x, r6.w, c11.x
        add r6.xyz, r0, -c9
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c12.x, r2.x
        add r6.xyz, r0, -c10
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c13.x, r2.x
        add r3.xyz, c14.x, -r2.x
        mov oD0.xyz, r3
        mov oD0.w, c14.x
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
        mov oT3.xy, v7
      };

      PixelShader =
      asm
      {
        ps.1.4
        texld r0, t0
        texld r1, t1
        texld r2, t2
        texld r3, t3
        dp3_sat r4, r3_bx2, r2_bx2
        mul_x2 r5.rgb, r0, r1
        mul r5.rgb, r5, v0
        mul r0.rgb, r5, r4
        +mul r0.a, 1-r0, r4
      };
    }
}

TECHNIQUE T1
{
    PASS P0
    {
      Texture[0] = <lightmap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
      Texture[1] = <tex>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      ColorOp[1] = Modulate;
      ColorArg1[1] = Texture;
      ColorArg2[1] = Current;
      AlphaOp[1] = Modulate;
      AlphaArg1[1] = Texture;
      AlphaArg2[1] = Current;
      ColorOp[2] = Disable;
      AlphaOp[2] = Disable;
      AlphaBlendEnable = <transparent>;
      SrcBlend = SrcAlpha;
      DestBlend = InvSrcAlpha;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <vecLight1>;
      VertexShaderConstant1[9] = <vecLight2>;
      VertexShaderConstant1[10] = <vecLight3>;
      VertexShaderConstant1[11] = <vecVar1>;
      VertexShaderConstant1[12] = <vecVar2>;
      VertexShaderConstant1[13] = <vecVar3>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 oPos, r0, c4
        add r6.xyz, r0, -c8
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mul r2.x, r6.w, c11.x
        add r6.xyz, r0, -c9
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c12.x, r2.x
        add r6.xyz, r0, -c10
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c13.x, r2.x
        add r3.xyz, c14.x, -r2.x
        mov oD0.xyz, r3
        mov oD0.w, c14.x
        mov oT0.xy, v7
        mov oT1.xy, v8
      };
    }

    PASS P1
    {
      ZFunc = Equal;
      Texture[0] = <vectors>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Texture;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Texture;
      Texture[1] = <bump>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      ColorOp[1] = DotProduct3;
      ColorArg1[1] = Texture;
      ColorArg2[1] = Current;
      AlphaOp[1] = SelectArg1;
      AlphaArg1[1] = Current;
      ColorOp[2] = Disable;
      AlphaOp[2] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = DestColor;
      DestBlend = SrcColor;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <vecLight1>;
      VertexShaderConstant1[9] = <vecLight2>;
      VertexShaderConstant1[10] = <vecLight3>;
      VertexShaderConstant1[11] = <vecVar1>;
      VertexShaderConstant1[12] = <vecVar2>;
      VertexShaderConstant1[13] = <vecVar3>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 oPos, r0, c4
        mov oT0.xy, v9
        mov oT1.xy, v7
        mov oD0, c14.x
      };
    }
}

TECHNIQUE T2
{
    PASS P0
    {
      Texture[0] = <lightmap>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
      Texture[1] = <tex>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      ColorOp[1] = Modulate2x;
      ColorArg1[1] = Texture;
      ColorArg2[1] = Current;
      AlphaOp[1] = Modulate;
      AlphaArg1[1] = Texture;
      AlphaArg2[1] = Current;
      ColorOp[2] = Disable;
      AlphaOp[2] = Disable;
      AlphaBlendEnable = <transparent>;
      SrcBlend = SrcAlpha;
      DestBlend = InvSrcAlpha;

      VertexShaderConstant4[0] = <matWorld>;
      VertexShaderConstant4[4] = <matViewProj>;
      VertexShaderConstant1[8] = <vecLight1>;
      VertexShaderConstant1[9] = <vecLight2>;
      VertexShaderConstant1[10] = <vecLight3>;
      VertexShaderConstant1[11] = <vecVar1>;
      VertexShaderConstant1[12] = <vecVar2>;
      VertexShaderConstant1[13] = <vecVar3>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
      }
      asm
      {
        vs.1.1
        m4x4 r0, v0, c0
        m4x4 oPos, r0, c4
        add r6.xyz, r0, -c8
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mul r2.x, r6.w, c11.x
        add r6.xyz, r0, -c9
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c12.x, r2.x
        add r6.xyz, r0, -c10
        dp3 r6.w, r6, r6
        rsq r6.w, r6.w
        mad r2.x, r6.w, c13.x, r2.x
        add r3.xyz, c14.x, -r2.x
        mov oD0.xyz, r3
        mov oD0.w, c14.x
        mov oT0.xy, v7
        mov oT1.xy, v8
      };
    }
}

TECHNIQUE T3
{
    PASS P0
    {
      Texture[0] = <lightmap>;
      TexCoordIndex[0] = 0;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Texture;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = <transparent>;
      SrcBlend = SrcAlpha;
      DestBlend = InvSrcAlpha;
    }

    PASS P1
    {
      ZFunc = Equal;
      Texture[0] = <tex>;
      TexCoordIndex[0] = 1;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Texture;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Diffuse;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = DestColor;
      DestBlend = SrcColor;
    }
}

TECHNIQUE T4
{
    PASS P0
    {
      Texture[0] = <lightmap>;
      TexCoordIndex[0] = 0;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Texture;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Texture;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = <transparent>;
      SrcBlend = SrcAlpha;
      DestBlend = InvSrcAlpha;
    }
}
