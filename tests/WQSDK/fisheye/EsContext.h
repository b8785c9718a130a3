// A current OpenGL ES 2.0 context drawing into a framebuffer object of a
// given size. The ES format is set on this context and its surface alone,
// never as the application's default, so other tests keep theirs.
#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <cstdint>
#include <memory>
#include <vector>

namespace fisheyetest {

struct EsContext {
    EsContext(int width, int height)
        : width(width)
        , height(height)
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
        context.setFormat(format);
        surface.setFormat(format);
        surface.create();
        ok = context.create() && context.makeCurrent(&surface);
        if (ok)
            fbo = std::make_unique<QOpenGLFramebufferObject>(width, height);
        ok = ok && fbo->bind();
    }
    ~EsContext()
    {
        fbo.reset();
        context.doneCurrent();
    }
    // RGBA, bottom row first, as GL reads.
    std::vector<uint8_t> read()
    {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        context.functions()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    int width, height;
    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ok = false;
};

} // namespace fisheyetest
