// The fisheye renderer's one GLSL ES 1.00 program: textured panes whose
// fragments turn Y, U and V samples into RGB, and flat-coloured borders and
// markers given in clip space (kFisheyeVertexShader, kFisheyeFragmentShader).
// CShaderProgram compiles and links the two texts, looks attribute and
// uniform locations up by name once and sets them by name.
//
// Owned by the renderer; every call on the thread whose GL context is
// current, through the GLBackend it was given (which must outlive it).
// Locations belong to one linked program, so the cache is emptied whenever a
// new program is built.
#pragma once

#include "WQSDK/fisheye/GLBackend.h"

#include <memory>

// Vertex shader. Uniforms: u_bDrawBoundv (1: a_position is already in clip
// space), u_mProject, u_mModel, u_mTex; attributes a_position, a_texCoord.
extern const char *const kFisheyeVertexShader;
// Fragment shader. Uniforms: u_bDrawBoundf (1: flat colour u_bBoudClr),
// s_textureY, s_textureU, s_textureV. A texture coordinate outside [0, 1]
// in either axis gives transparent black.
extern const char *const kFisheyeFragmentShader;

class CShaderProgram {
public:
    explicit CShaderProgram(GLBackend &gl);
    // Deletes the program (when one is built and a context is current).
    ~CShaderProgram();
    CShaderProgram(const CShaderProgram &) = delete;
    CShaderProgram &operator=(const CShaderProgram &) = delete;

    // True at once, without compiling, while the program built earlier still
    // exists in the current context; otherwise compiles and links anew
    // (emptying the location cache). On failure no program is kept.
    bool Build(const char *vertexText, const char *fragmentText);
    GLuint Program() const;

    void Use();
    void SetInt(const char *name, int value);
    void SetVec4(const char *name, int count, const float *values);
    // GL ES 2.0 refuses transposed uploads; a transposed matrix is turned
    // round here instead.
    void SetMatrix4(const char *name, const float *values, bool transpose);
    // The sampler takes the unit number; the texture is bound there.
    void SetTexture(const char *name, int unit, GLuint texture);
    // Enables the attribute array and points it at an offset into the bound
    // array buffer, or at client memory when none is bound.
    void SetAttribArray(
        const char *name, int components, GLenum type, bool normalised, int stride, const void *pointer);
    void DisableAttribArray(const char *name);

    // The attribute location of name, else its uniform location; -1 (not
    // remembered) when the program has neither.
    int Location(const char *name);

private:
    struct Body;
    std::unique_ptr<Body> body_;
};
