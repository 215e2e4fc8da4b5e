TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

TECHNIQUE T0
{
    PASS P0
    {
      Texture[0] = <tex1>;
      TexCoordIndex[0] = <coord0>;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
      Texture[1] = <tex2>;
      TexCoordIndex[1] = <coord1>;
      ColorOp[1] = Modulate;
      ColorArg1[1] = Texture;
      ColorArg2[1] = Current;
      AlphaOp[1] = Modulate;
      AlphaArg1[1] = Texture;
      AlphaArg2[1] = Current;
      ColorOp[2] = Disable;
      AlphaOp[2] = Disable;
    }
}

TECHNIQUE T1
{
    PASS P0
    {
      Texture[0] = <tex1>;
      TexCoordIndex[0] = <coord0>;
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
    }

    PASS P1
    {
      Texture[0] = <tex2>;
      TexCoordIndex[0] = <coord1>;
      ColorOp[0] = SelectArg1;
      ColorArg1[0] = Texture;
      AlphaOp[0] = SelectArg1;
      AlphaArg1[0] = Diffuse;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = True;
      SrcBlend = DestColor;
      DestBlend = Zero;
    }
}
