// The OpenGL ES 2.0 calls the fisheye renderer makes, behind an interface so
// that the shader program and the render pass can be driven without a GL
// context (a test gives a recording backend) and the meshes, matrices and
// models never touch GL at all. QtGLBackend forwards to the current
// context's QOpenGLFunctions. Only the ES 2.0 subset appears here.
//
// Calls are made on the thread whose context is current (the main thread);
// the interface itself holds no state.
#pragma once

#include <qopengl.h>

class GLBackend {
public:
    virtual ~GLBackend() = default;

    // Programs and shaders. compileShader and linkProgram return the
    // compile or link status.
    virtual GLuint createProgram() = 0;
    virtual bool isProgram(GLuint program) = 0;
    virtual void deleteProgram(GLuint program) = 0;
    virtual GLuint createShader(GLenum type) = 0;
    virtual void shaderSource(GLuint shader, const char *text) = 0;
    virtual bool compileShader(GLuint shader) = 0;
    virtual void deleteShader(GLuint shader) = 0;
    virtual void attachShader(GLuint program, GLuint shader) = 0;
    virtual void detachShader(GLuint program, GLuint shader) = 0;
    virtual bool linkProgram(GLuint program) = 0;
    virtual void useProgram(GLuint program) = 0;
    virtual GLint getAttribLocation(GLuint program, const char *name) = 0;
    virtual GLint getUniformLocation(GLuint program, const char *name) = 0;

    // Uniforms and attributes. ES 2.0 takes matrices untransposed only.
    virtual void uniform1i(GLint location, GLint value) = 0;
    virtual void uniform4fv(GLint location, GLsizei count, const GLfloat *values) = 0;
    virtual void uniformMatrix4fv(GLint location, const GLfloat *values) = 0;
    virtual void enableVertexAttribArray(GLuint location) = 0;
    virtual void disableVertexAttribArray(GLuint location) = 0;
    virtual void vertexAttribPointer(
        GLuint location, GLint components, GLenum type, bool normalised, GLsizei stride, const void *pointer)
        = 0;

    // Textures: 2D only; luminance images are read with an unpack alignment
    // of 1, so planes of any width arrive unpadded.
    virtual GLuint genTexture() = 0;
    virtual bool isTexture(GLuint texture) = 0;
    virtual void deleteTexture(GLuint texture) = 0;
    virtual void activeTexture(GLenum unit) = 0;
    virtual void bindTexture(GLuint texture) = 0;
    virtual void texParameteri(GLenum name, GLint value) = 0;
    virtual void texImageLuminance(GLsizei width, GLsizei height, const void *pixels) = 0;

    // Buffers.
    virtual GLuint genBuffer() = 0;
    virtual bool isBuffer(GLuint buffer) = 0;
    virtual void deleteBuffer(GLuint buffer) = 0;
    virtual void bindBuffer(GLenum target, GLuint buffer) = 0;
    virtual void bufferData(GLenum target, GLsizeiptr bytes, const void *data, GLenum usage) = 0;
    virtual void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr bytes, const void *data) = 0;

    // Drawing.
    virtual void viewport(GLint x, GLint y, GLsizei width, GLsizei height) = 0;
    virtual void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) = 0;
    virtual void clear(GLbitfield mask) = 0;
    virtual void enable(GLenum capability) = 0;
    virtual void disable(GLenum capability) = 0;
    virtual void blendFunc(GLenum source, GLenum destination) = 0;
    virtual void drawArrays(GLenum mode, GLint first, GLsizei count) = 0;
    virtual void drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) = 0;
};
