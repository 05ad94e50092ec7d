// image_limits.h -- the sizes the two start-up images may have, for the viewer and the checker
// NOTE: no OpenGL here: the texture's limit is OpenGL's largest texture, which the caller asks for
#pragma once

#include "bmp_check.h"

// The far plane of the view is the square root of w*w + h*h + 255*255, the sum formed in a
// signed 32-bit int
static const int       HIGHEST_SQUARED    = 65025;          // 255*255, the largest height squared
static const long long FAR_PLANE_SUM_MOST = 2147483647LL;

// Largest heightmap the view can take: w*w + h*h + 255*255 must fit in a signed 32-bit int
bool far_plane_sum_fits(int w, int h);

// What the image checks hold each start-up image to
bmp_limits heightmap_limits();
bmp_limits texture_limits(int largest_texture);  // largest_texture: OpenGL's, 0 when not known
