#pragma once
// The start-up logo's outline: float triples (x, y, z) read as contours.
// A triple whose z is below -0.5 ends a contour; two of them in a row end the
// table. Points lie in the plane z = 0.

extern const float g_LogoOutline[];
// Number of triples in `g_LogoOutline`.
extern const int g_LogoOutlineTriples;
