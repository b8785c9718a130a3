// GLBackend over the current context's QOpenGLFunctions. Holds no context of
// its own: every call goes to whichever context is current on the calling
// thread, and does nothing (returning 0 or false) when none is, so objects
// that outlive their view cannot call into a vanished context.
#pragma once

#include "WQSDK/fisheye/GLBackend.h"

// Gives callers such as CShaderProgram a plain interface to GL, with programs, textures and
// buffers passed around as bare numbers. Those numbers, and the state set here (program in use,
// active unit, bound buffers), belong to the current context, so a caller must keep the same one
// current from creation through binding to drawing. Work follows GL's order: compile, attach and
// link; fill buffers and textures; set uniforms on the program in use; then draw. The queries on
// programs, textures and buffers let a caller ask whether a stored number still names something
// before using it again.
class QtGLBackend final : public GLBackend {
public:
    GLuint createProgram() override;
    bool isProgram(GLuint program) override;
    void deleteProgram(GLuint program) override;
    GLuint createShader(GLenum type) override;
    void shaderSource(GLuint shader, const char *text) override;
    bool compileShader(GLuint shader) override;
    void deleteShader(GLuint shader) override;
    void attachShader(GLuint program, GLuint shader) override;
    void detachShader(GLuint program, GLuint shader) override;
    bool linkProgram(GLuint program) override;
    void useProgram(GLuint program) override;
    GLint getAttribLocation(GLuint program, const char *name) override;
    GLint getUniformLocation(GLuint program, const char *name) override;

    void uniform1i(GLint location, GLint value) override;
    void uniform4fv(GLint location, GLsizei count, const GLfloat *values) override;
    // One matrix per call and no transpose flag, so the caller supplies column-major values.
    void uniformMatrix4fv(GLint location, const GLfloat *values) override;
    void enableVertexAttribArray(GLuint location) override;
    void disableVertexAttribArray(GLuint location) override;
    void vertexAttribPointer(GLuint location, GLint components, GLenum type, bool normalised, GLsizei stride,
        const void *pointer) override;

    GLuint genTexture() override;
    bool isTexture(GLuint texture) override;
    void deleteTexture(GLuint texture) override;
    void activeTexture(GLenum unit) override;
    // Acts on the unit last chosen with activeTexture, so choose the unit first.
    void bindTexture(GLuint texture) override;
    void texParameteri(GLenum name, GLint value) override;
    void texImageLuminance(GLsizei width, GLsizei height, const void *pixels) override;

    GLuint genBuffer() override;
    bool isBuffer(GLuint buffer) override;
    void deleteBuffer(GLuint buffer) override;
    void bindBuffer(GLenum target, GLuint buffer) override;
    void bufferData(GLenum target, GLsizeiptr bytes, const void *data, GLenum usage) override;
    // Writes inside storage that bufferData has already sized; it cannot grow the buffer.
    void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr bytes, const void *data) override;

    void viewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
    void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
    void clear(GLbitfield mask) override;
    void enable(GLenum capability) override;
    void disable(GLenum capability) override;
    void blendFunc(GLenum source, GLenum destination) override;
    void drawArrays(GLenum mode, GLint first, GLsizei count) override;
    void drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) override;
};
