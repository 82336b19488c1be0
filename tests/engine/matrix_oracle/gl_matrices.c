/*
 * Writes the projection and camera matrices that legacy OpenGL and GLU build (glFrustum,
 * gluPerspective, gluLookAt), read back with glGetFloatv from a Mesa GLX context, as the table
 * gl_matrices.txt that the engine's matrix tests compare against.
 *
 * Regenerate (needs libgl-dev, libglu1-mesa-dev, libx11-dev and an X server such as Xvfb):
 *   cc gl_matrices.c -o /tmp/gl_matrices $(pkg-config --cflags --libs gl glu x11) -lm
 *   Xvfb :103 -screen 0 800x480x24 -nolisten tcp &
 *   DISPLAY=:103 LIBGL_ALWAYS_SOFTWARE=1 /tmp/gl_matrices > gl_matrices.txt
 *
 * Each line: the builder's name, its arguments, then the 16 floats of the matrix in storage
 * (column-major) order. Perspective lines give fovy in degrees as GLU takes it.
 */
#include <stdio.h>
#include <stdlib.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

static void PrintMatrix(void)
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i)
        printf(" %.9g", m[i]);
    printf("\n");
}

static void Frustum(double l, double r, double b, double t, double n, double f)
{
    glLoadIdentity();
    glFrustum(l, r, b, t, n, f);
    printf("frustum %.9g %.9g %.9g %.9g %.9g %.9g", l, r, b, t, n, f);
    PrintMatrix();
}

static void Perspective(double fovyDegrees, double aspect, double n, double f)
{
    glLoadIdentity();
    gluPerspective(fovyDegrees, aspect, n, f);
    printf("perspective %.9g %.9g %.9g %.9g", fovyDegrees, aspect, n, f);
    PrintMatrix();
}

static void LookAt(double ex, double ey, double ez, double tx, double ty, double tz, double ux, double uy,
                   double uz)
{
    glLoadIdentity();
    gluLookAt(ex, ey, ez, tx, ty, tz, ux, uy, uz);
    printf("lookat %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", ex, ey, ez, tx, ty, tz, ux, uy, uz);
    PrintMatrix();
}

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    int attributes[] = {GLX_RGBA, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        fprintf(stderr, "no GLX visual\n");
        return 1;
    }
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes wa = {0};
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    Window window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap, &wa);
    GLXContext context = glXCreateContext(display, visual, NULL, True);
    if (!context || !glXMakeCurrent(display, window, context)) {
        fprintf(stderr, "no GLX context\n");
        return 1;
    }
    fprintf(stderr, "GL_RENDERER %s\n", (const char*)glGetString(GL_RENDERER));
    glMatrixMode(GL_MODELVIEW);

    Frustum(-1, 1, -1, 1, 1, 100);
    Frustum(-2, 3, -1.5, 0.5, 0.5, 50);
    Frustum(0, 800, 480, 0, 1, 1000);
    Frustum(-0.1, 0.1, -0.075, 0.075, 0.1, 10000);
    Frustum(-5, -1, 2, 7, 3, 4);

    Perspective(90, 1, 1, 100);
    Perspective(60, 800.0 / 480.0, 0.1, 1000);
    Perspective(45, 480.0 / 800.0, 1, 10);
    Perspective(30, 2, 0.5, 2000);
    Perspective(120, 1.5, 0.01, 5);
    Perspective(10, 0.25, 10, 11);

    LookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    LookAt(1, 2, 3, 4, -5, 6, 0, 1, 0);
    LookAt(10, 10, 10, 0, 0, 0, 0, 0, 1);
    LookAt(-3, 0.5, 2, 1, 1, -7, 0.3, 1, 0.2);  // up neither unit length nor orthogonal
    LookAt(0, 0, 0, 0, 0, -1, 0, 2, 0);
    LookAt(5, -4, 2, 5, 3, 2, 1, 0, 0);
    LookAt(0.25, 100, -50, -20, 3, 7, -1, 1, 1);

    glXMakeCurrent(display, None, NULL);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFree(visual);
    XCloseDisplay(display);
    return 0;
}
