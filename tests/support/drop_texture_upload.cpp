// drop_texture_upload.cpp -- LD_PRELOAD shim for the end-to-end tests: glTexImage2D on
// GL_TEXTURE_2D returns without storing anything, as an OpenGL that ran out of memory would;
// size queries on GL_PROXY_TEXTURE_2D still reach OpenGL and succeed.
#include <GL/gl.h>
#include <dlfcn.h>          // Required for: dlsym, RTLD_NEXT

typedef void (*tex_image_function)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void *pixels)
{
    static tex_image_function real = (tex_image_function)dlsym(RTLD_NEXT, "glTexImage2D");

    if (target == GL_TEXTURE_2D)
        return;
    real(target, level, internal_format, width, height, border, format, type, pixels);
}
