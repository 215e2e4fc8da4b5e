#pragma once
// The meshes of the start-up logo: the outline read into contours, the tube
// swept around them in three materials, the lightning ribbon, and the random
// numbers and midpoint displacement that shape a bolt. The glow disc lives
// with the logo's drawing, as it is a draw object.
#include <list>

#include "engine/Math3D.h"
#include "engine/Object3D.h"

struct LogoContour {
    std::list<CVector3> points;
    int pointCount = 0;
    bool closed = false;
    // The last point read, so that reading in order costs one step a point.
    int cachedIndex = -1;
    std::list<CVector3>::iterator cachedNode;
};

// In table order, numbered 1, 2, ... by the tube.
extern std::list<LogoContour> g_LogoContours;

// Reads `g_LogoOutline` into the contour list.
void BuildLogoOutline();
// Reads a table of `triples` triples; the reading stops at the table's end
// even when the two end marks are missing. The list is emptied first.
void BuildLogoOutline(const float* table, int triples);
void FreeLogoOutline();
LogoContour* AddContour();
void AddContourPoint(LogoContour* contour, float x, float y, float z);
// Point i; below 0 the first, beyond the last the last. A contour without
// points gives (0, 0, 0).
CVector3 GetContourPoint(LogoContour* contour, int i);

const int kLogoTubeRoom = 10000;

// A new mesh (owned by the caller, freed with `CObject3D::Free`) of tubes of
// `sides` sides around every contour: faces of material 0, 1 or 2.
CObject3D* BuildLogoTube(int sides, float radius);
// Rows n, z, t and the ring centre as translation.
CMatrix RingFrameInner(const CVector3& previous, const CVector3& current, const CVector3& next);
CMatrix RingFrameEnd(const CVector3& a, const CVector3& b, const CVector3& origin);

const int kLogoRandomCount = 1024;
const int kBoltPoints = 34;
extern int g_LogoRandomTable[kLogoRandomCount];
extern int g_LogoRandomIndex;
extern CVector3 g_BoltPoints[kBoltPoints];
extern CObject3D g_LogoRibbon;

void BuildBoltRibbon();
void FreeBoltRibbon();
int LogoRandom();
void SubdivideBolt(int i0, int i1, CVector3 a, CVector3 b);
void BuildBolt(CVector3 from, CVector3 to, float life);
