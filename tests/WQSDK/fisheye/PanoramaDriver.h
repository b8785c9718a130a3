// Drives CFisheyePanorama without a GL context: a backend that accepts every
// call and notes the pane viewports drawn, and a small fisheye picture whose
// arrival hands the models their parameters.
#pragma once

#include "WQSDK/fisheye/FisheyePanorama.h"
#include "WQSDK/fisheye/GLBackend.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace fisheyetest {

class AcceptingGL final : public GLBackend {
public:
    // The viewport of every indexed draw (one a pane) since the last clear.
    std::vector<std::array<int, 4>> paneViewports;
    int clears = 0;

    GLuint createProgram() override { return make(); }
    bool isProgram(GLuint p) override { return live.count(p) != 0; }
    void deleteProgram(GLuint p) override { live.erase(p); }
    GLuint createShader(GLenum) override { return make(); }
    void shaderSource(GLuint, const char *) override { }
    bool compileShader(GLuint) override { return true; }
    void deleteShader(GLuint s) override { live.erase(s); }
    void attachShader(GLuint, GLuint) override { }
    void detachShader(GLuint, GLuint) override { }
    bool linkProgram(GLuint) override { return true; }
    void useProgram(GLuint) override { }
    GLint getAttribLocation(GLuint, const char *) override { return 1; }
    GLint getUniformLocation(GLuint, const char *) override { return 1; }
    void uniform1i(GLint, GLint) override { }
    void uniform4fv(GLint, GLsizei, const GLfloat *) override { }
    void uniformMatrix4fv(GLint, const GLfloat *) override { }
    void enableVertexAttribArray(GLuint) override { }
    void disableVertexAttribArray(GLuint) override { }
    void vertexAttribPointer(GLuint, GLint, GLenum, bool, GLsizei, const void *) override { }
    GLuint genTexture() override { return make(); }
    bool isTexture(GLuint t) override { return bound.count(t) != 0; }
    void deleteTexture(GLuint t) override { bound.erase(t); }
    void activeTexture(GLenum) override { }
    void bindTexture(GLuint t) override { bind(t); }
    void texParameteri(GLenum, GLint) override { }
    void texImageLuminance(GLsizei, GLsizei, const void *) override { }
    GLuint genBuffer() override { return make(); }
    bool isBuffer(GLuint b) override { return bound.count(b) != 0; }
    void deleteBuffer(GLuint b) override { bound.erase(b); }
    void bindBuffer(GLenum, GLuint b) override { bind(b); }
    void bufferData(GLenum, GLsizeiptr, const void *, GLenum) override { }
    void bufferSubData(GLenum, GLintptr, GLsizeiptr, const void *) override { }
    void viewport(GLint x, GLint y, GLsizei w, GLsizei h) override { last = { x, y, w, h }; }
    void clearColor(GLfloat, GLfloat, GLfloat, GLfloat) override { }
    void clear(GLbitfield) override
    {
        ++clears;
        paneViewports.clear();
    }
    void enable(GLenum) override { }
    void disable(GLenum) override { }
    void blendFunc(GLenum, GLenum) override { }
    void drawArrays(GLenum, GLint, GLsizei) override { }
    void drawElements(GLenum, GLsizei, GLenum, const void *) override { paneViewports.push_back(last); }

private:
    // As in GL, a generated texture or buffer name is one once first bound.
    void bind(GLuint name)
    {
        if (live.count(name) != 0)
            bound.insert(name);
    }
    GLuint make()
    {
        live.insert(++next);
        return next;
    }
    GLuint next = 0;
    std::set<GLuint> live, bound;
    std::array<int, 4> last {};
};

// A grey I420 picture of w x h.
inline std::vector<uint8_t> greyPicture(int w, int h)
{
    std::vector<uint8_t> i420(size_t(w) * size_t(h) * 3 / 2, 128);
    return i420;
}

// A renderer through AcceptingGL, initialised, with a view of w x h points
// and a 1280 x 720 picture (so the models have their circle).
struct Driven {
    explicit Driven(int mountType = 0, int w = 400, int h = 200)
    {
        auto backend = std::make_unique<AcceptingGL>();
        gl = backend.get();
        renderer = std::make_unique<CFisheyePanorama>(std::move(backend));
        renderer->Init();
        renderer->SetViewSize(w, h);
        renderer->SetFisheyeParam(mountType, 640, 360, 360);
        picture(1280, 720);
    }
    void picture(int w, int h)
    {
        const std::vector<uint8_t> p = greyPicture(w, h);
        fisheye_set_image_yuv(*renderer, p.data(), p.size(), w, h);
    }
    CModelBase *shown(int pane = 0) const { return renderer->Pane(pane).model; }
    AcceptingGL *gl = nullptr;
    std::unique_ptr<CFisheyePanorama> renderer;
};

} // namespace fisheyetest
