"""The atlas build's measures (assets/art/meshes.py) on small made-up sprites whose transparent and
opaque parts are known. Exits 77 (skipped) without numpy or PIL, 1 under CI=true."""
import os, sys, unittest

try:
    import numpy as np
    from PIL import Image  # noqa: F401 (meshes.py needs it)
except ImportError as e:
    if os.environ.get("CI") == "true":
        print("meshes_test: FAILED (CI=true: a missing dependency fails the run): %s" % e)
        sys.exit(1)
    print("meshes_test: %s: skipped" % e)
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "art"))
import meshes  # noqa: E402


def inside(poly, x, y):
    """Whether (x, y) lies in the convex polygon [x0, y0, x1, y1, ...] (edges included)."""
    pts = list(zip(poly[0::2], poly[1::2]))
    sign = 0
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        c = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if abs(c) < 1e-9: continue
        s = 1 if c > 0 else -1
        if sign and s != sign: return False
        sign = s
    return True


def page(alpha, pad=4):
    """A page holding `alpha` (rows of 0..255) at (pad, pad), and its rect there."""
    h, w = alpha.shape
    p = np.zeros((h + 2 * pad, w + 2 * pad), np.uint8)
    p[pad:pad + h, pad:pad + w] = alpha
    return p, [pad, pad, w, h]


class Measures(unittest.TestCase):
    def check_mesh_holds_drawn(self, alpha, polys):
        h, w = alpha.shape
        for y, x in zip(*np.nonzero(alpha)):
            # The texel and one around it, where filtering carries it.
            for cx in (x - 0.5, x + 1.5):
                for cy in (y - 0.5, y + 1.5):
                    px, py = min(max(cx, 0), w), min(max(cy, 0), h)
                    self.assertTrue(any(inside(p, px, py) for p in polys), (x, y))

    def test_a_disc_gets_an_octagon_round_it_and_a_square_inside_it(self):
        yy, xx = np.mgrid[0:64, 0:64]
        alpha = np.where((xx - 31.5) ** 2 + (yy - 31.5) ** 2 < 28 ** 2, 255, 0).astype(np.uint8)
        p, rect = page(alpha)
        m = meshes.measure(p, rect)
        self.assertEqual(len(m["mesh"]), 1)
        poly = m["mesh"][0]
        self.assertLessEqual(len(poly) // 2, 8)
        self.check_mesh_holds_drawn(alpha, m["mesh"])
        self.assertFalse(inside(poly, 1, 1))  # the corner, far from the disc, is left out
        area = meshes.area(list(zip(poly[0::2], poly[1::2])))
        self.assertLess(area, 0.9 * 64 * 64)
        (x, y, w, h), = m["opaque"][:1]
        self.assertTrue((alpha[y:y + h, x:x + w] == 255).all())
        self.assertGreater(w * h, 0.95 * 2 * 28 ** 2)  # about the inscribed square

    def test_a_sprite_drawn_to_its_edges_gets_no_mesh(self):
        alpha = np.full((20, 30), 128, np.uint8)
        p, rect = page(alpha)
        m = meshes.measure(p, rect)
        self.assertNotIn("mesh", m)    # nothing to leave out
        self.assertNotIn("opaque", m)  # nothing opaque

    def test_an_empty_sprite_has_a_mesh_of_nothing(self):
        p, rect = page(np.zeros((16, 16), np.uint8))
        self.assertEqual(meshes.measure(p, rect)["mesh"], [])

    def test_neighbours_on_the_page_count_as_filtering_reaches_them(self):
        # A sprite transparent to its left edge, where the page holds a drawn texel just outside.
        alpha = np.zeros((16, 16), np.uint8)
        alpha[8:, 8:] = 255
        p, rect = page(alpha)
        p[4 + 2, 3] = 255  # just left of the region
        poly = meshes.measure(p, rect)["mesh"][0]
        self.assertTrue(inside(poly, 0, 2.5))

    def test_an_opaque_square_is_one_opaque_rect_the_size_of_the_sprite(self):
        p, rect = page(np.full((10, 12), 255, np.uint8))
        self.assertEqual(meshes.measure(p, rect)["opaque"], [[0, 0, 12, 10]])

    def test_an_l_shape_gets_two_opaque_rects_that_cover_it(self):
        alpha = np.zeros((40, 40), np.uint8)
        alpha[:, :10] = 255
        alpha[30:, :] = 255
        p, rect = page(alpha)
        rects = meshes.measure(p, rect)["opaque"]
        self.assertEqual(len(rects), 2)
        covered = np.zeros_like(alpha, bool)
        for x, y, w, h in rects:
            self.assertTrue((alpha[y:y + h, x:x + w] == 255).all())
            covered[y:y + h, x:x + w] = True
        self.assertTrue(covered[alpha == 255].all())

    def test_a_nine_slice_gets_a_polygon_a_cell_inside_its_cell(self):
        # A rounded panel: 48 x 48, corners of radius 16 as its borders.
        yy, xx = np.mgrid[0:48, 0:48] + 0.5
        cx, cy = np.clip(xx, 16, 32), np.clip(yy, 16, 32)
        alpha = np.where((xx - cx) ** 2 + (yy - cy) ** 2 <= 16 ** 2, 255, 0).astype(np.uint8)
        p, rect = page(alpha)
        m = meshes.measure(p, rect, [16, 16, 16, 16])
        self.assertEqual(len(m["mesh"]), 9)
        cols = rows = [0, 16, 32, 48]
        for k, poly in enumerate(m["mesh"]):
            i, j = k % 3, k // 3
            xs, ys = poly[0::2], poly[1::2]
            self.assertTrue(min(xs) >= cols[i] and max(xs) <= cols[i + 1] and min(ys) >= rows[j] and max(ys) <= rows[j + 1], k)
        self.assertFalse(inside(m["mesh"][0], 0.5, 0.5))  # the top-left corner's round is cut
        self.check_mesh_holds_drawn(alpha, m["mesh"])
        # The opaque rect reaches across the centre cell, which is what stretches.
        x, y, w, h = m["opaque"][0]
        self.assertTrue(x <= 16 and y <= 16 and x + w >= 32 and y + h >= 32)


if __name__ == "__main__":
    unittest.main()
