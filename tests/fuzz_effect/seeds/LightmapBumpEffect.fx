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
      TexCoordIndex[0] = 0;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = Linear;
      Texture[1] = <tex>;
      TexCoordIndex[1] = 1;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      Texture[2] = <vectors>;
      TexCoordIndex[2] = 2;
      AddressU[2] = Wrap;
      AddressV[2] = Wrap;
      MinFilter[2] = Linear;
      MagFilter[2] = Linear;
      MipFilter[2] = None;
      Texture[3] = <bump>;
      TexCoordIndex[3] = 0;
      AddressU[3] = Wrap;
      AddressV[3] = Wrap;
      MinFilter[3] = Linear;
      MagFilter[3] = Linear;
      MipFilter[3] = Linear;
      AlphaBlendEnable = <transparent>;
      SrcBlend = InvSrcAlpha;
      DestBlend = SrcAlpha;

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
      Texture[1] = <tex>;
      TexCoordIndex[1] = 1;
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
    }

    PASS P1
    {
      ZFunc = Equal;
      Texture[0] = <vectors>;
      TexCoordIndex[0] = 2;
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
      TexCoordIndex[1] = 0;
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
    }
}

TECHNIQUE T2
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
      Texture[1] = <tex>;
      TexCoordIndex[1] = 1;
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

TECHNIQUE T5
{
    PASS P0
    {
      AlphaBlendEnable = True;
      SrcBlend = Zero;
      DestBlend = One;
      ShadeMode = Flat;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Diffuse;
      AlphaOp[0] = Disable;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
    }
}
