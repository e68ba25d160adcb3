// How many pixels a draw fills: the area of a convex quad (or any convex polygon) inside a
// rectangle, in the same units as its corners. The renderer counts its frame with it, and the
// peer bench the same way.
#pragma once

#include <array>
#include <cstddef>

namespace jl {

inline double convexAreaInside(const float* xs, const float* ys, int n, float x0, float y0, float x1, float y1) {
    // Sutherland-Hodgman against the four edges; a quad gains at most one corner an edge.
    std::array<float, 16> ax{}, ay{}, bx{}, by{};
    int m = 0;
    for (int i = 0; i < n && i < 8; ++i) ax[static_cast<size_t>(i)] = xs[i], ay[static_cast<size_t>(i)] = ys[i], ++m;
    auto clip = [&](auto inside, auto cross) {
        int k = 0;
        for (int i = 0; i < m; ++i) {
            size_t a = static_cast<size_t>(i), b = static_cast<size_t>((i + 1) % m);
            bool ia = inside(ax[a], ay[a]), ib = inside(ax[b], ay[b]);
            if (ia) bx[static_cast<size_t>(k)] = ax[a], by[static_cast<size_t>(k++)] = ay[a];
            if (ia != ib) {
                float t = cross(ax[a], ay[a], ax[b], ay[b]);
                bx[static_cast<size_t>(k)] = ax[a] + (ax[b] - ax[a]) * t;
                by[static_cast<size_t>(k++)] = ay[a] + (ay[b] - ay[a]) * t;
            }
        }
        m = k;
        ax = bx, ay = by;
    };
    clip([&](float x, float) { return x >= x0; }, [&](float xa, float, float xb, float) { return (x0 - xa) / (xb - xa); });
    clip([&](float x, float) { return x <= x1; }, [&](float xa, float, float xb, float) { return (x1 - xa) / (xb - xa); });
    clip([&](float, float y) { return y >= y0; }, [&](float, float ya, float, float yb) { return (y0 - ya) / (yb - ya); });
    clip([&](float, float y) { return y <= y1; }, [&](float, float ya, float, float yb) { return (y1 - ya) / (yb - ya); });
    double twice = 0;
    for (int i = 0; i < m; ++i) {
        size_t a = static_cast<size_t>(i), b = static_cast<size_t>((i + 1) % m);
        twice += static_cast<double>(ax[a]) * ay[b] - static_cast<double>(ax[b]) * ay[a];
    }
    return (twice < 0 ? -twice : twice) / 2;
}

}  // namespace jl
