// image_limits.cpp -- the sizes the heightmap and the texture may have, from the view and OpenGL
#include "image_limits.h"

bool far_plane_sum_fits(int w, int h)
{
    const long long sum = (long long)w * w + (long long)h * h + HIGHEST_SQUARED;

    return sum <= FAR_PLANE_SUM_MOST;
}

// The heightmap's sides are bounded by the far plane of the view: w*w + h*h + 255*255 must fit
// in an int
bmp_limits heightmap_limits()
{
    return bmp_limits{ 0, FAR_PLANE_SUM_MOST - HIGHEST_SQUARED };
}

// The texture's sides are bounded by OpenGL's largest texture; 0 when it is not known
bmp_limits texture_limits(int largest_texture)
{
    return bmp_limits{ largest_texture > 0 ? largest_texture : 0, 0 };
}
