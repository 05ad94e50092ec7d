// view_oracle.cpp -- works out, pixel by pixel, the picture the start-up view must give of a
// track, and compares a screenshot of the viewer with it.
//
//   view_oracle HEIGHTMAP.ppm TEXTURE.ppm SCREENSHOT.ppm
//
// The images are binary PPM files (ImageMagick's "ppm:" of the BMP files the viewer read); a
// height is the heightmap pixel's red. Nothing of the viewer's code is used: the picture comes
// from the view as the viewer is meant to set it up, by casting one ray per pixel.
//
// The view: the eye at grid point (0, 0, 0) looking toward (w, h, 0), +z up, through the square
// frustum left -1, right 1, bottom -1, top 1, near 1, far sqrt(w*w + h*h + 255*255), stretched
// over the 640 x 480 window. Every cell (x, y) is two triangles split along its flatter diagonal
// (P10-P01 when |H00 - H11| > |H10 - H01|, P00-P11 otherwise), texture coordinate (0, 0) at P00
// and (1, 1) at P11, t = 0 the texture's top row; the nearest surface hides the others; the
// texture is filtered linearly and repeats.
//
// A pixel is compared only where one surface covers the whole of it: the rays through its four
// corners hit the same cell as the ray through its centre or a neighbour of it, or all miss the
// terrain, as that ray does. Where a silhouette, the terrain's outline or a cluster of cells
// smaller than a pixel crosses it, which surface the rasteriser takes depends on rounding below
// a pixel, and the pixel is left out. A compared pixel matches when each of its components is
// within TOLERANCE of the colour worked out here: OpenGL may compute the texture's filter
// weights and the interpolated texture coordinates with less precision (llvmpipe uses 8-bit
// weights), which moves a component by a level or two.
//
// Coverage is checked apart, on every pixel the outline of the terrain does not cross (all five
// rays hit the terrain, or all miss it): the pixel must be lit where the terrain is and black
// beyond it, the far plane included. No rounding decides those pixels, so none may be wrong.
//
// Output: counts, the worst mismatches, and how many compared pixels would change if the depth
// test were off (cells then cover what was drawn before them), so that a test can show its
// track is one where hiding matters. Exit status 0 when at most MOST_WRONG of the compared
// pixels mismatch in colour and none in coverage, 1 otherwise, 2 on bad input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int    WIDTH      = 640;
const int    HEIGHT     = 480;
const int    TOLERANCE  = 4;        // per colour component, out of 255
const double MOST_WRONG = 0.0001;   // of the compared pixels: where a texel's edge and a triangle's meet in one

struct image {
    int                        w = 0, h = 0;
    std::vector<unsigned char> rgb;

    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
};

// A binary PPM with 8 or 16 bits a component (ImageMagick writes either), held at 8 bits
bool read_ppm(const char *path, image *out)
{
    FILE *f      = fopen(path, "rb");
    int   maxval = 0;
    bool  read   = false;

    if (!f)
        return false;
    if (fscanf(f, "P6 %d %d %d", &out->w, &out->h, &maxval) == 3 && (maxval == 255 || maxval == 65535) &&
        fgetc(f) != EOF && out->w > 0 && out->h > 0) {
        const size_t               n     = (size_t)out->w * out->h * 3;
        const size_t               bytes = maxval == 255 ? 1 : 2;
        std::vector<unsigned char> raw(n * bytes);

        read = fread(raw.data(), 1, raw.size(), f) == raw.size();
        out->rgb.resize(n);
        for (size_t i = 0; i < n; i++)
            out->rgb[i] = bytes == 1 ? raw[i] : (unsigned char)((raw[2 * i] * 256 + raw[2 * i + 1] + 128) / 257);
    }
    fclose(f);
    return read;
}

struct vec {
    double x, y, z;
};

vec    operator+(vec a, vec b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
vec    operator-(vec a, vec b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
vec    operator*(double k, vec a) { return { k * a.x, k * a.y, k * a.z }; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec    cross(vec a, vec b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }

struct hit {
    bool   found = false;
    double t     = 0;       // distance along the view axis (the ray's direction has f . d = 1)
    int    cx = 0, cy = 0;  // the cell
    double s = 0, tt = 0;   // texture coordinate
    int    order = -1;      // position of the triangle in the frame's drawing order
};

class track {
public:
    track(const image &heights) : w(heights.w), h(heights.h), height(heights.w * (size_t)heights.h)
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                height[(size_t)x * h + y] = heights.at(x, y)[0];
        const double len = std::sqrt((double)w * w + (double)h * h);

        f   = { w / len, h / len, 0 };
        s   = cross(f, { 0, 0, 1 });
        u   = cross(s, f);
        far = (double)std::sqrt((float)(w * w + h * h + 65025));
    }

    // The ray through window point (wx, wy), wy counted from the top
    vec ray(double wx, double wy) const
    {
        const double nx = wx / (WIDTH / 2.0) - 1.0;
        const double ny = 1.0 - wy / (HEIGHT / 2.0);

        return f + nx * s + ny * u;
    }

    // The nearest surface the ray meets between the near and the far plane
    hit nearest(vec d) const
    {
        hit best;

        walk(d, [&](int cx, int cy) {
            for (int k = 0; k < 2; k++) {
                const hit got = triangle(d, cx, cy, k);

                if (got.found && (!best.found || got.t < best.t))
                    best = got;
            }
            return best.found;
        });
        return best;
    }

    // The surface drawn last of those the ray meets: what shows without a depth test
    hit last_drawn(vec d) const
    {
        hit last;

        walk(d, [&](int cx, int cy) {
            for (int k = 0; k < 2; k++) {
                const hit got = triangle(d, cx, cy, k);

                if (got.found && got.order > last.order)
                    last = got;
            }
            return false;
        });
        return last;
    }

    int w, h;

private:
    std::vector<int> height;
    vec              f{}, s{}, u{};
    double           far = 0;

    int H(int x, int y) const { return height[(size_t)x * h + y]; }

    // Visits the cells under the ray's track on the ground, nearest first, until visit says stop
    // or the ray is past the far plane, the grid or the highest height
    template <class visitor>
    void walk(vec d, visitor visit) const
    {
        if (w < 2 || h < 2)
            return;
        const double dx = d.x, dy = d.y;
        const double tmax = far;
        double       t    = 0;
        int          cx   = 0, cy = 0;
        // the eye stands on the cell corner (0, 0): start in the cell the ray enters
        if (dx < 0 || dy < 0)
            return;
        const double next_x = dx > 0 ? 1.0 / dx : INFINITY;
        const double next_y = dy > 0 ? 1.0 / dy : INFINITY;
        double       tx = next_x, ty = next_y;

        while (cx < w - 1 && cy < h - 1 && t <= tmax) {
            if (d.z > 0 && d.z * t > 255.0)
                return;
            if (visit(cx, cy))
                return;
            // into the next cell; on a corner, the two side cells are visited too
            if (std::fabs(tx - ty) < 1e-12) {
                if (cx + 1 < w - 1 && visit(cx + 1, cy))
                    return;
                if (cy + 1 < h - 1 && visit(cx, cy + 1))
                    return;
                t = tx;
                tx += next_x;
                ty += next_y;
                cx++;
                cy++;
            } else if (tx < ty) {
                t = tx;
                tx += next_x;
                cx++;
            } else {
                t = ty;
                ty += next_y;
                cy++;
            }
        }
    }

    // Triangle k of cell (cx, cy), as the frame draws it
    hit triangle(vec d, int cx, int cy, int k) const
    {
        const vec p00 = { (double)cx, (double)cy, (double)H(cx, cy) };
        const vec p10 = { cx + 1.0, (double)cy, (double)H(cx + 1, cy) };
        const vec p01 = { (double)cx, cy + 1.0, (double)H(cx, cy + 1) };
        const vec p11 = { cx + 1.0, cy + 1.0, (double)H(cx + 1, cy + 1) };
        const bool along_p10_p01 = std::abs(H(cx, cy) - H(cx + 1, cy + 1)) > std::abs(H(cx + 1, cy) - H(cx, cy + 1));
        vec        a, b, c;

        if (along_p10_p01) {
            a = k == 0 ? p00 : p01;
            b = p10;
            c = k == 0 ? p01 : p11;
        } else {
            a = k == 0 ? p01 : p11;
            b = p00;
            c = k == 0 ? p11 : p10;
        }

        // Moller-Trumbore, from the eye at the origin
        hit       out;
        const vec e1  = b - a, e2 = c - a;
        const vec pv  = cross(d, e2);
        const double det = dot(e1, pv);

        if (std::fabs(det) < 1e-12)
            return out;
        const vec    tv = { -a.x, -a.y, -a.z };
        const double bu = dot(tv, pv) / det;
        const vec    qv = cross(tv, e1);
        const double bv = dot(d, qv) / det;
        const double t  = dot(e2, qv) / det;

        if (bu < 0 || bv < 0 || bu + bv > 1 || t < 1.0 || t > far)
            return out;
        const vec p = t * d;

        out.found = true;
        out.t     = t;
        out.cx    = cx;
        out.cy    = cy;
        out.s     = p.x - cx;
        out.tt    = p.y - cy;
        out.order = ((cy * (w - 1) + cx) * 2) + k;
        return out;
    }
};

// The texture at (s, t), filtered linearly between the four nearest texels, repeating
void sample(const image &tex, double s, double t, double rgb[3])
{
    const double u  = s * tex.w - 0.5, v = t * tex.h - 0.5;
    const double fu = std::floor(u), fv = std::floor(v);
    const double a  = u - fu, b = v - fv;
    const int    i0 = (((int)fu % tex.w) + tex.w) % tex.w, i1 = (i0 + 1) % tex.w;
    const int    j0 = (((int)fv % tex.h) + tex.h) % tex.h, j1 = (j0 + 1) % tex.h;

    for (int c = 0; c < 3; c++)
        rgb[c] = (1 - a) * (1 - b) * tex.at(i0, j0)[c] + a * (1 - b) * tex.at(i1, j0)[c] +
                 (1 - a) * b * tex.at(i0, j1)[c] + a * b * tex.at(i1, j1)[c];
}

bool neighbours(const hit &a, const hit &b)
{
    return std::abs(a.cx - b.cx) <= 1 && std::abs(a.cy - b.cy) <= 1;
}

// How many texels of the texture lie between two points of the terrain, along x or y
double texels_apart(const hit &a, const hit &b, const image &tex)
{
    return std::max(std::fabs(a.cx + a.s - b.cx - b.s) * tex.w, std::fabs(a.cy + a.tt - b.cy - b.tt) * tex.h);
}

} // namespace

int main(int argc, char **argv)
{
    image heights, tex, shot;

    if (argc != 4) {
        fprintf(stderr, "usage: view_oracle HEIGHTMAP.ppm TEXTURE.ppm SCREENSHOT.ppm\n");
        return 2;
    }
    if (!read_ppm(argv[1], &heights) || !read_ppm(argv[2], &tex) || !read_ppm(argv[3], &shot)) {
        fprintf(stderr, "view_oracle: an image is not a binary PPM of 8 or 16 bits a component\n");
        return 2;
    }
    if (shot.w != WIDTH || shot.h != HEIGHT) {
        fprintf(stderr, "view_oracle: the screenshot is %dx%d, not %dx%d\n", shot.w, shot.h, WIDTH, HEIGHT);
        return 2;
    }

    const track terrain(heights);
    long        compared = 0, wrong = 0, left_out = 0, terrain_pixels = 0, hidden_matters = 0;
    long        covered = 0, uncovered = 0;
    struct miss { int x, y, want[3], got[3], diff; };
    std::vector<miss> worst;

    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            const hit            centre = terrain.nearest(terrain.ray(x + 0.5, y + 0.5));
            const unsigned char *got    = shot.at(x, y);
            bool                 whole  = true;
            bool                 inside = true;

            for (int corner = 0; corner < 4; corner++) {
                const hit c = terrain.nearest(terrain.ray(x + (corner & 1), y + (corner >> 1)));

                inside = inside && c.found == centre.found;
                whole  = whole && c.found == centre.found &&
                        (!c.found || (neighbours(c, centre) && texels_apart(c, centre, tex) <= 1.0));
            }
            // Coverage: terrain where the terrain is, black beyond it, up to the outline
            if (inside) {
                const bool black = got[0] <= TOLERANCE && got[1] <= TOLERANCE && got[2] <= TOLERANCE;

                covered++;
                if (black == centre.found) {
                    uncovered++;
                    if (uncovered <= 5)
                        printf("  pixel (%d, %d) is %s, want %s\n", x, y, black ? "black" : "lit",
                               centre.found ? "terrain" : "black");
                }
            }
            if (!whole) {
                left_out++;
                continue;
            }

            double want[3] = { 0, 0, 0 };

            if (centre.found) {
                sample(tex, centre.s, centre.tt, want);
                terrain_pixels++;

                const hit shown = terrain.last_drawn(terrain.ray(x + 0.5, y + 0.5));

                if (shown.order != centre.order) {
                    double other[3];

                    sample(tex, shown.s, shown.tt, other);
                    for (int c = 0; c < 3; c++)
                        if (std::fabs(other[c] - want[c]) > TOLERANCE) {
                            hidden_matters++;
                            break;
                        }
                }
            }
            compared++;

            int diff = 0;

            for (int c = 0; c < 3; c++)
                diff = std::max(diff, std::abs((int)std::lround(want[c]) - (int)got[c]));
            if (diff > TOLERANCE) {
                wrong++;
                worst.push_back({ x, y, { (int)std::lround(want[0]), (int)std::lround(want[1]), (int)std::lround(want[2]) },
                                  { got[0], got[1], got[2] }, diff });
            }
        }
    }

    std::sort(worst.begin(), worst.end(), [](const miss &a, const miss &b) { return a.diff > b.diff; });
    printf("compared %ld pixels (%ld of them terrain), left out %ld where a surface edge crosses the pixel\n",
           compared, terrain_pixels, left_out);
    printf("without the depth test %ld compared pixels would show another surface\n", hidden_matters);
    printf("wrong %ld (%.3f %%, at most %.3f %% allowed), a component off by more than %d\n", wrong,
           compared ? 100.0 * wrong / compared : 0.0, 100.0 * MOST_WRONG, TOLERANCE);
    for (size_t i = 0; i < worst.size() && i < 5; i++)
        printf("  pixel (%d, %d): want %d %d %d, got %d %d %d\n", worst[i].x, worst[i].y, worst[i].want[0],
               worst[i].want[1], worst[i].want[2], worst[i].got[0], worst[i].got[1], worst[i].got[2]);
    printf("coverage: %ld of %ld pixels off the outline are black where the terrain is, or lit beyond it\n",
           uncovered, covered);
    const bool colours_match = compared > 0 && wrong <= MOST_WRONG * compared;
    const bool coverage_match = uncovered == 0;

    return colours_match && coverage_match ? 0 : 1;
}
