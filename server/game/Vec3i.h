#pragma once
// A point or three angles on the table, in the table's integer units.

struct Vec3i {
    int x = 0;
    int y = 0;
    int z = 0;
};
