MATRIX matWorldViewProj;
VECTOR vecLight;
TEXTURE tex0;

TECHNIQUE T0
{

  PASS P0
  {
    Texture[0] = <tex0>;
    ColorOp[0] = Modulate;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    TexCoordIndex[0] = 0x00;
    AlphaBlendEnable = True;
    SrcBlend = SrcAlpha;
    DestBlend = invDestColor;
    ShadeMode = Gouraud;
    AlphaRef = 0x80;
    StencilRef = 0x1;
    StencilMask = 0xffffffff;
    StencilWriteMask = 0xffffffff;
    StencilPass = Incr;


    VertexShaderConstant4[0] = <matWorldViewProj>;
    VertexShaderConstant1[4] = <vecLight>;
    VertexShaderConstant1[5] = { 0.5, 1.0, -2.0, 0.0 };

    VertexShader =
    decl
    {
      float v0[3];
      float v3[3];
      d3dcolor v5[1];
      float v7[2];
    }
    asm
    {
      vs.1.1
      m4x4 oPos, v0, c0
      dp3 r0.x, v3, c4
      max r0.x, r0.x, c5.z
      mul oD0, v5, r0.x
      mov oT0.xy, v7
    };

    PixelShader =
    asm
    {
      ps.1.4

      def  c0, 0.5, 0.5, 0.5, 1.0
      texld r1, t0
      mul_x2 r0, r1, v0
      +mov r0.a, c0.a
    };

  }
}
