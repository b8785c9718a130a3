// GLBackend over QOpenGLFunctions of the current context.
#include "WQSDK/fisheye/QtGLBackend.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// The functions of the context current on this thread; null without one.
QOpenGLFunctions *gl()
{
    // Looked up afresh on every call because Qt keeps the current context per thread; nothing is
    // cached, so a context switch takes effect with the next call.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

} // namespace

// Each call: nothing (or the neutral result) when no context is current.
#define WQ_GL_OR(result)                                                                                     \
    QOpenGLFunctions *f = gl();                                                                              \
    if (!f)                                                                                                  \
    return result

GLuint QtGLBackend::createProgram()
{
    // The macro declares f and returns early without a context; 0 is also what GL gives when it
    // fails to create an object, so callers need one test for both.
    WQ_GL_OR(0);
    return f->glCreateProgram();
}

bool QtGLBackend::isProgram(GLuint program)
{
    WQ_GL_OR(false);
    return program != 0 && f->glIsProgram(program) == GL_TRUE;
}

void QtGLBackend::deleteProgram(GLuint program)
{
    // The empty argument leaves a bare return, which is what a void method needs.
    WQ_GL_OR();
    f->glDeleteProgram(program);
}

GLuint QtGLBackend::createShader(GLenum type)
{
    WQ_GL_OR(0);
    return f->glCreateShader(type);
}

void QtGLBackend::shaderSource(GLuint shader, const char *text)
{
    WQ_GL_OR();
    // The null length array makes GL read up to the terminating zero. GL copies the text during
    // the call, so the caller may release it afterwards.
    f->glShaderSource(shader, 1, &text, nullptr);
}

bool QtGLBackend::compileShader(GLuint shader)
{
    WQ_GL_OR(false);
    f->glCompileShader(shader);
    // Starts at 0 because a failed query, for example on an invalid shader name, leaves it
    // untouched and must count as failure.
    GLint ok = 0;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}

void QtGLBackend::deleteShader(GLuint shader)
{
    WQ_GL_OR();
    // A shader still attached to a program is only marked here; GL frees it once it is detached.
    f->glDeleteShader(shader);
}

void QtGLBackend::attachShader(GLuint program, GLuint shader)
{
    WQ_GL_OR();
    f->glAttachShader(program, shader);
}

void QtGLBackend::detachShader(GLuint program, GLuint shader)
{
    WQ_GL_OR();
    f->glDetachShader(program, shader);
}

bool QtGLBackend::linkProgram(GLuint program)
{
    WQ_GL_OR(false);
    f->glLinkProgram(program);
    GLint ok = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

void QtGLBackend::useProgram(GLuint program)
{
    WQ_GL_OR();
    f->glUseProgram(program);
}

GLint QtGLBackend::getAttribLocation(GLuint program, const char *name)
{
    WQ_GL_OR(-1);
    // -1 is also GL's answer for a name that is not an active attribute. It must not reach the
    // attribute array calls, whose GLuint parameter would turn it into a huge index.
    return f->glGetAttribLocation(program, name);
}

GLint QtGLBackend::getUniformLocation(GLuint program, const char *name)
{
    WQ_GL_OR(-1);
    return f->glGetUniformLocation(program, name);
}

void QtGLBackend::uniform1i(GLint location, GLint value)
{
    WQ_GL_OR();
    // Uniform calls write to the program in use, so useProgram comes first; GL silently ignores
    // location -1.
    f->glUniform1i(location, value);
}

void QtGLBackend::uniform4fv(GLint location, GLsizei count, const GLfloat *values)
{
    WQ_GL_OR();
    // count is in vectors, so values must hold 4 x count floats.
    f->glUniform4fv(location, count, values);
}

void QtGLBackend::uniformMatrix4fv(GLint location, const GLfloat *values)
{
    WQ_GL_OR();
    // One matrix, not transposed: values must be 16 floats in column-major order, as in
    // fisheye::Matrix4.
    f->glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

void QtGLBackend::enableVertexAttribArray(GLuint location)
{
    WQ_GL_OR();
    f->glEnableVertexAttribArray(location);
}

void QtGLBackend::disableVertexAttribArray(GLuint location)
{
    WQ_GL_OR();
    f->glDisableVertexAttribArray(location);
}

void QtGLBackend::vertexAttribPointer(
    GLuint location, GLint components, GLenum type, bool normalised, GLsizei stride, const void *pointer)
{
    WQ_GL_OR();
    // With a buffer bound to GL_ARRAY_BUFFER, pointer is a byte offset into it; with none bound it
    // is client memory that must stay valid until the draw call reads it.
    f->glVertexAttribPointer(location, components, type, normalised ? GL_TRUE : GL_FALSE, stride, pointer);
}

GLuint QtGLBackend::genTexture()
{
    WQ_GL_OR(0);
    GLuint texture = 0;
    // This only reserves a name: isTexture stays false for it until its first bindTexture.
    f->glGenTextures(1, &texture);
    return texture;
}

bool QtGLBackend::isTexture(GLuint texture)
{
    WQ_GL_OR(false);
    return texture != 0 && f->glIsTexture(texture) == GL_TRUE;
}

void QtGLBackend::deleteTexture(GLuint texture)
{
    WQ_GL_OR();
    f->glDeleteTextures(1, &texture);
}

void QtGLBackend::activeTexture(GLenum unit)
{
    WQ_GL_OR();
    f->glActiveTexture(unit);
}

void QtGLBackend::bindTexture(GLuint texture)
{
    WQ_GL_OR();
    f->glBindTexture(GL_TEXTURE_2D, texture);
}

void QtGLBackend::texParameteri(GLenum name, GLint value)
{
    WQ_GL_OR();
    f->glTexParameteri(GL_TEXTURE_2D, name, value);
}

void QtGLBackend::texImageLuminance(GLsizei width, GLsizei height, const void *pixels)
{
    WQ_GL_OR();
    // Rows are packed without padding. Under GL's default alignment of 4, a 6-pixel row would be
    // read as 8 bytes and the picture would shear. The setting stays in the context for later
    // uploads.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
}

GLuint QtGLBackend::genBuffer()
{
    WQ_GL_OR(0);
    GLuint buffer = 0;
    f->glGenBuffers(1, &buffer);
    return buffer;
}

bool QtGLBackend::isBuffer(GLuint buffer)
{
    WQ_GL_OR(false);
    return buffer != 0 && f->glIsBuffer(buffer) == GL_TRUE;
}

void QtGLBackend::deleteBuffer(GLuint buffer)
{
    WQ_GL_OR();
    f->glDeleteBuffers(1, &buffer);
}

void QtGLBackend::bindBuffer(GLenum target, GLuint buffer)
{
    WQ_GL_OR();
    f->glBindBuffer(target, buffer);
}

void QtGLBackend::bufferData(GLenum target, GLsizeiptr bytes, const void *data, GLenum usage)
{
    WQ_GL_OR();
    f->glBufferData(target, bytes, data, usage);
}

void QtGLBackend::bufferSubData(GLenum target, GLintptr offset, GLsizeiptr bytes, const void *data)
{
    WQ_GL_OR();
    // offset + bytes must fit in the size given to bufferData; otherwise GL raises an error and
    // the buffer keeps its contents.
    f->glBufferSubData(target, offset, bytes, data);
}

void QtGLBackend::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    WQ_GL_OR();
    f->glViewport(x, y, width, height);
}

void QtGLBackend::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    WQ_GL_OR();
    f->glClearColor(r, g, b, a);
}

void QtGLBackend::clear(GLbitfield mask)
{
    WQ_GL_OR();
    f->glClear(mask);
}

void QtGLBackend::enable(GLenum capability)
{
    WQ_GL_OR();
    f->glEnable(capability);
}

void QtGLBackend::disable(GLenum capability)
{
    WQ_GL_OR();
    f->glDisable(capability);
}

void QtGLBackend::blendFunc(GLenum source, GLenum destination)
{
    WQ_GL_OR();
    f->glBlendFunc(source, destination);
}

void QtGLBackend::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    WQ_GL_OR();
    f->glDrawArrays(mode, first, count);
}

void QtGLBackend::drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
    WQ_GL_OR();
    // count is in indices, not triangles: 13566 draws the 4522 triangles of a ring mesh. indices
    // is a byte offset while an element array buffer is bound, and a client pointer otherwise.
    f->glDrawElements(mode, count, type, indices);
}
