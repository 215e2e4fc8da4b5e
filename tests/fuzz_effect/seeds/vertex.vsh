vs.1.1
m4x4 oPos, v0, c0
mov a0.x, c4.x
mov oT0, c[a0.x + 5]
rcp r0.x, v3.w
mul oD0, v5, r0.x
