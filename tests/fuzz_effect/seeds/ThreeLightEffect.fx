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
TEXTURE displace;
TEXTURE horizon;
DWORD transparent;
VECTOR Eye;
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
      MipFilter[0] = None;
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
      Texture[3] = <displace>;
      AddressU[3] = Wrap;
      AddressV[3] = Wrap;
      MinFilter[3] = Linear;
      MagFilter[3] = Linear;
      MipFilter[3] = None;
      Texture[4] = <bump>;
      AddressU[4] = Wrap;
      AddressV[4] = Wrap;
      MinFilter[4] = Linear;
      MagFilter[4] = Linear;
      MipFilter[4] = None;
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
        m3x3 r1.xyz, v3, c0
        dp3 r4.x, r1, c16
        max r4.x, r4.x, -r4.x
        add r4.x, c14.x, -r4.x
        slt r4.y, r4.x, c18.x
        mov r5, c17
        add r5, r5, -c16
        mad r5, r5, r4.y, c16
        mul r7.xyz, r5.yzxw, r1.zxyw
        mad r7.xyz, -r1.yzxw, r5.zxyw, r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mul r8.xyz, r1.yzxw, r7.zxyw
        mad r8.xyz, -r7.yzxw, r1.zxyw, r8
        add r9.xyz, c15, -r0
        dp3 r9.w, r9, r9
        rsq r9.w, r9.w
        mul r9.xyz, r9, r9.w
        dp3 r10.x, r9, r7
        dp3 r10.y, r9, r8
        dp3 r10.z, r9, r1
        mul oT3.xy, r10, v10
        mov oT4.xyz, r10
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
      };

      PixelShader =
      asm
      {
        ps.1.4
        def c0, 0.04, 0.5, 0.0, 0.0
        texld r3, t0
        texcrd r4.rgb, t3
        texcrd r5.rgb, t0
        mul r3.rgb, r3_bx2.a, c0.x
        mad r5.rgb, r4, r3, r5
        phase
        texld r0, r5
        texld r1, t1
        texld r2, t2
        texld r4, r5
        texcrd r5.rgb, t4
        dp3_sat r3, r4_bx2, r2_bx2
        mul_x2 r1.rgb, r0, r1
        mul r1.rgb, r1, v0
        mul r1.rgb, r1, r3
        mad r2.rgb, r2_bx2, -c0.y, r4_bx2
        dp3_x2_sat r2, r2, r5
        mul r2, r2, r2
        mad r0.rgb, r1, r2, r1
        +mul r0.a, 1-r0, r3
      };
    }

    PASS P1
    {
      Texture[0] = <horizon>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      Texture[1] = <vectors>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      Texture[2] = <displace>;
      AddressU[2] = Wrap;
      AddressV[2] = Wrap;
      MinFilter[2] = Linear;
      MagFilter[2] = Linear;
      MipFilter[2] = None;
      AlphaBlendEnable = True;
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
        m3x3 r1.xyz, v3, c0
        dp3 r4.x, r1, c16
        max r4.x, r4.x, -r4.x
        add r4.x, c14.x, -r4.x
        slt r4.y, r4.x, c18.x
        mov r5, c17
        add r5, r5, -c16
        mad r5, r5, r4.y, c16
        mul r7.xyz, r5.yzxw, r1.zxyw
        mad r7.xyz, -r1.yzxw, r5.zxyw, r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mul r8.xyz, r1.yzxw, r7.zxyw
        mad r8.xyz, -r7.yzxw, r1.zxyw, r8
        add r9.xyz, c15, -r0
        dp3 r9.w, r9, r9
        rsq r9.w, r9.w
        mul r9.xyz, r9, r9.w
        dp3 r10.x, r9, r7
        dp3 r10.y, r9, r8
        dp3 r10.z, r9, r1
        mul oT3.xy, r10, v10
        mov oT4.xyz, r10
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
      };

      PixelShader =
      asm
      {
        ps.1.4
        def c0, 0.04, 0.5, 0.0, 0.0
        def c1, 0.15, 0.15, 0.15, 0.15
        def c2, 0.0, 0.0, 0.07, 0.0
        def c3, 1.0, 1.0, 1.0, 1.0
        texld r2, t0
        texcrd r4.rgb, t3
        texcrd r5.rgb, t0
        mul r2.rgb, r2_bx2.a, c0.x
        mad r5.rgb, r4, r2, r5
        phase
        texld r0, r5
        texld r1, t2
        sub r3, -r1_bx2, r0
        cmp r3, r3, c1, c0.z
        dp4 r3, r3, c3
        mov r0.rgb, c2
        +mov r0.a, r3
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
      Texture[3] = <displace>;
      AddressU[3] = Wrap;
      AddressV[3] = Wrap;
      MinFilter[3] = Linear;
      MagFilter[3] = Linear;
      MipFilter[3] = None;
      Texture[4] = <bump>;
      AddressU[4] = Wrap;
      AddressV[4] = Wrap;
      MinFilter[4] = Linear;
      MagFilter[4] = Linear;
      MipFilter[4] = None;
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
        m3x3 r1.xyz, v3, c0
        dp3 r4.x, r1, c16
        max r4.x, r4.x, -r4.x
        add r4.x, c14.x, -r4.x
        slt r4.y, r4.x, c18.x
        mov r5, c17
        add r5, r5, -c16
        mad r5, r5, r4.y, c16
        mul r7.xyz, r5.yzxw, r1.zxyw
        mad r7.xyz, -r1.yzxw, r5.zxyw, r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mul r8.xyz, r1.yzxw, r7.zxyw
        mad r8.xyz, -r7.yzxw, r1.zxyw, r8
        add r9.xyz, c15, -r0
        dp3 r9.w, r9, r9
        rsq r9.w, r9.w
        mul r9.xyz, r9, r9.w
        dp3 r10.x, r9, r7
        dp3 r10.y, r9, r8
        dp3 r10.z, r9, r1
        mul oT3.xy, r10, v10
        mov oT4.xyz, r10
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
      };

      PixelShader =
      asm
      {
        ps.1.4
        def c0, 0.04, 0.5, 0.0, 0.0
        texld r3, t0
        texcrd r4.rgb, t3
        texcrd r5.rgb, t0
        mul r3.rgb, r3_bx2.a, c0.x
        mad r5.rgb, r4, r3, r5
        phase
        texld r0, r5
        texld r1, t1
        texld r2, t2
        texld r4, r5
        dp3_sat r3, r4_bx2, r2_bx2
        mul_x2 r1.rgb, r0, r1
        mul r1.rgb, r1, v0
        mul r0.rgb, r1, r3
        +mul r0.a, 1-r0, r3
      };
    }

    PASS P1
    {
      Texture[0] = <horizon>;
      AddressU[0] = Wrap;
      AddressV[0] = Wrap;
      MinFilter[0] = Linear;
      MagFilter[0] = Linear;
      MipFilter[0] = None;
      Texture[1] = <vectors>;
      AddressU[1] = Wrap;
      AddressV[1] = Wrap;
      MinFilter[1] = Linear;
      MagFilter[1] = Linear;
      MipFilter[1] = None;
      Texture[2] = <displace>;
      AddressU[2] = Wrap;
      AddressV[2] = Wrap;
      MinFilter[2] = Linear;
      MagFilter[2] = Linear;
      MipFilter[2] = None;
      AlphaBlendEnable = True;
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
        m3x3 r1.xyz, v3, c0
        dp3 r4.x, r1, c16
        max r4.x, r4.x, -r4.x
        add r4.x, c14.x, -r4.x
        slt r4.y, r4.x, c18.x
        mov r5, c17
        add r5, r5, -c16
        mad r5, r5, r4.y, c16
        mul r7.xyz, r5.yzxw, r1.zxyw
        mad r7.xyz, -r1.yzxw, r5.zxyw, r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mul r8.xyz, r1.yzxw, r7.zxyw
        mad r8.xyz, -r7.yzxw, r1.zxyw, r8
        add r9.xyz, c15, -r0
        dp3 r9.w, r9, r9
        rsq r9.w, r9.w
        mul r9.xyz, r9, r9.w
        dp3 r10.x, r9, r7
        dp3 r10.y, r9, r8
        dp3 r10.z, r9, r1
        mul oT3.xy, r10, v10
        mov oT4.xyz, r10
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
      };

      PixelShader =
      asm
      {
        ps.1.4
        def c0, 0.04, 0.5, 0.0, 0.0
        def c1, 0.15, 0.15, 0.15, 0.15
        def c2, 0.0, 0.0, 0.08, 0.0
        def c3, 1.0, 1.0, 1.0, 1.0
        texld r2, t0
        texcrd r4.rgb, t3
        texcrd r5.rgb, t0
        mul r2.rgb, r2_bx2.a, c0.x
        mad r5.rgb, r4, r2, r5
        phase
        texld r0, r5
        texld r1, t2
        sub r3, -r1_bx2, r0
        cmp r3, r3, c1, c0.z
        dp4 r3, r3, c3
        mov r0.rgb, c2
        +mov r0.a, r3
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
      Texture[3] = <displace>;
      AddressU[3] = Wrap;
      AddressV[3] = Wrap;
      MinFilter[3] = Linear;
      MagFilter[3] = Linear;
      MipFilter[3] = None;
      Texture[4] = <bump>;
      AddressU[4] = Wrap;
      AddressV[4] = Wrap;
      MinFilter[4] = Linear;
      MagFilter[4] = Linear;
      MipFilter[4] = None;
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
        m3x3 r1.xyz, v3, c0
        dp3 r4.x, r1, c16
        max r4.x, r4.x, -r4.x
        add r4.x, c14.x, -r4.x
        slt r4.y, r4.x, c18.x
        mov r5, c17
        add r5, r5, -c16
        mad r5, r5, r4.y, c16
        mul r7.xyz, r5.yzxw, r1.zxyw
        mad r7.xyz, -r1.yzxw, r5.zxyw, r7
        dp3 r7.w, r7, r7
        rsq r7.w, r7.w
        mul r7.xyz, r7, r7.w
        mul r8.xyz, r1.yzxw, r7.zxyw
        mad r8.xyz, -r7.yzxw, r1.zxyw, r8
        add r9.xyz, c15, -r0
        dp3 r9.w, r9, r9
        rsq r9.w, r9.w
        mul r9.xyz, r9, r9.w
        dp3 r10.x, r9, r7
        dp3 r10.y, r9, r8
        dp3 r10.z, r9, r1
        mul oT3.xy, r10, v10
        mov oT4.xyz, r10
        mov oT0.xy, v7
        mov oT1.xy, v8
        mov oT2.xy, v9
      };

      PixelShader =
      asm
      {
        ps.1.4
        def c0, 0.04, 0.5, 0.0, 0.0
        texld r3, t0
        texcrd r4.rgb, t3
        texcrd r5.rgb, t0
        mul r3.rgb, r3_bx2.a, c0.x
        mad r5.rgb, r4, r3, r5
        phase
        texld r0, r5
        texld r1, t1
        texld r2, t2
        texld r4, r5
        dp3_sat r3, r4_bx2, r2_bx2
        mul_x2 r1.rgb, r0, r1
        mul r1.rgb, r1, v0
        mul r0.rgb, r1, r3
        +mul r0.a, 1-r0, r3
      };
    }
}

TECHNIQUE T3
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
      VertexShaderConstant1[15] = <Eye>;
      VertexShaderConstant1[14] = { 1.0, 0.0, 0.0, 0.0 };
      VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
      VertexShaderConstant1[17] = { 0.0, 0.0, -1.0, 0.0 };
      VertexShaderConstant1[18] = { 0.025, 0.0, 0.0, 0.0 };

      VertexShader =
      decl
      {
        float v0[3];
        float v3[3];
        d3dcolor v5[1];
        float v7[2];
        float v8[2];
        float v9[2];
        float v10[2];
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
      ColorOp[0] = Modulate;
      ColorArg1[0] = Texture;
      ColorArg2[0] = Diffuse;
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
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
      AlphaBlendEnable = <transparent>;
      SrcBlend = DestColor;
      DestBlend = SrcColor;
    }
}

TECHNIQUE T5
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
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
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
}

TECHNIQUE T6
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
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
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
      AlphaBlendEnable = <transparent>;
      SrcBlend = DestColor;
      DestBlend = SrcColor;
    }
}

TECHNIQUE T7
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
      AlphaOp[0] = Modulate;
      AlphaArg1[0] = Texture;
      AlphaArg2[0] = Diffuse;
      ColorOp[1] = Disable;
      AlphaOp[1] = Disable;
      AlphaBlendEnable = <transparent>;
      SrcBlend = SrcAlpha;
      DestBlend = InvSrcAlpha;
    }
}
