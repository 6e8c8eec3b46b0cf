/*
 * Header-only and inline, with a function-local constant table as its only state, so the same
 * coordinates always give the same value; the lattice repeats every 256 units on each axis because
 * cell indices are masked to eight bits.
 */
#pragma once

#include <cmath>

// Ken Perlin's improved noise as he published it (permutation, fade curve,
// twelve gradient directions), in double precision: the reference that the
// texture shaders' noise() is held to, and with which tests compute what a
// texture function with noise draws.
inline double ReferenceNoise(double x, double y, double z) {
    static const int kPermutation[256] = {
        151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
        8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
        117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
        71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
        55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
        18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
        124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
        28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
        129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
        242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
        181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
        67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
    // Masking wraps any index into the 256-entry table. The largest index used is 511 (A + 1 or AA
    // + 1 when both the hash and the cell are 255), so no doubled table is needed.
    auto p = [](int i) { return kPermutation[i & 255]; };
    // 6t^5 - 15t^4 + 10t^3 runs from 0 at t = 0 to 1 at t = 1, with zero first and second
    // derivatives at both ends; fade(0.5) = 0.125 * (0.5 * (3 - 15) + 10) = 0.5.
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    // The low four bits of the hash choose a gradient, and the result is its dot product with the
    // offset from the corner. For example, h = 0 gives gx + gy; h = 13 gives -gy + gz; h = 12
    // gives gy + gx, so 12 to 15 repeat directions from 0 to 11.
    auto grad = [](int hash, double gx, double gy, double gz) {
        const int h = hash & 15;
        const double u = h < 8 ? gx : gy;
        const double v = h < 4 ? gy : (h == 12 || h == 14 ? gx : gz);
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    // Flooring before the cast sends negatives to the cell below: -0.25 floors to -1, and -1 & 255
    // is 255.
    const int X = static_cast<int>(std::floor(x)) & 255, Y = static_cast<int>(std::floor(y)) & 255,
              Z = static_cast<int>(std::floor(z)) & 255;
    // From here on x, y and z are offsets within the cell, in [0, 1).
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = fade(x), v = fade(y), w = fade(z);
    // Chained table lookups hash each of the eight cube corners; the +1 terms step to the
    // neighbouring cell on that axis.
    const int A = p(X) + Y, AA = p(A) + Z, AB = p(A + 1) + Z, B = p(X + 1) + Y, BA = p(B) + Z, BB = p(B + 1) + Z;
    // Trilinear blend of the eight corner values. On a lattice point every offset is zero, so u =
    // v = w = 0 and the result is grad(..., 0, 0, 0) = 0.
    return lerp(w,
                lerp(v, lerp(u, grad(p(AA), x, y, z), grad(p(BA), x - 1, y, z)),
                     lerp(u, grad(p(AB), x, y - 1, z), grad(p(BB), x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p(AA + 1), x, y, z - 1), grad(p(BA + 1), x - 1, y, z - 1)),
                     lerp(u, grad(p(AB + 1), x, y - 1, z - 1), grad(p(BB + 1), x - 1, y - 1, z - 1))));
}
