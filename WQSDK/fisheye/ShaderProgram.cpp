// The fisheye renderer's shader texts and program wrapper.
#include "WQSDK/fisheye/ShaderProgram.h"

#include "platform/Log.h"

#include <map>
#include <string>

// Holds the two shader texts and the code that keeps one linked program. Build compiles, links and
// stores the program's number, Use makes it current, and the setters turn a name into a location
// through Location and pass the value to the backend. Use must come before the setters that write
// uniforms, since GL writes to the program in use, while Location looks in the stored one. The
// number and the location cache sit together in Body, because a location means nothing for another
// program.
const char *const kFisheyeVertexShader = R"(
uniform int u_bDrawBoundv;
uniform mat4 u_mProject;
uniform mat4 u_mModel;
uniform mat4 u_mTex;
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main()
{
    if (u_bDrawBoundv == 1) {
        gl_Position = a_position;
        v_texCoord = vec2(0.0);
    } else {
        gl_Position = u_mProject * u_mModel * a_position;
        vec4 texcoor = u_mTex * vec4(a_texCoord, 1.0, 1.0);
        v_texCoord = texcoor.xy;
    }
}
)";

// The colour matrix is full-range BT.601 with the camera's own rounding of
// the coefficients; its columns are the contributions of Y, U and V.
const char *const kFisheyeFragmentShader = R"(
precision mediump float;
uniform int u_bDrawBoundf;
uniform sampler2D s_textureY;
uniform sampler2D s_textureU;
uniform sampler2D s_textureV;
uniform vec4 u_bBoudClr;
varying vec2 v_texCoord;
void main()
{
    if (u_bDrawBoundf == 1) {
        gl_FragColor = u_bBoudClr;
    } else if (v_texCoord.x >= 0.0 && v_texCoord.x <= 1.0 && v_texCoord.y >= 0.0 && v_texCoord.y <= 1.0) {
        vec3 yuv = vec3(texture2D(s_textureY, v_texCoord).r,
                        texture2D(s_textureU, v_texCoord).r - 0.5,
                        texture2D(s_textureV, v_texCoord).r - 0.5);
        vec3 rgb = mat3(1.0, 1.0, 1.0,
                        0.0, -0.39465, 2.03211,
                        1.13983, -0.58060, 0.0) * yuv;
        gl_FragColor = vec4(rgb, 1.0);
    } else {
        gl_FragColor = vec4(0.0);
    }
}
)";

struct CShaderProgram::Body {
    explicit Body(GLBackend &backend)
        : gl(backend)
    {
    }
    GLBackend &gl;
    GLuint program = 0; // 0: none built
    std::map<std::string, int> locations; // of `program`; emptied with every new build
};

CShaderProgram::CShaderProgram(GLBackend &gl)
    : body_(std::make_unique<Body>(gl))
{
}

CShaderProgram::~CShaderProgram()
{
    if (body_->program)
        body_->gl.deleteProgram(body_->program);
}

GLuint CShaderProgram::Program() const
{
    return body_->program;
}

namespace {

// A compiled shader, or 0 after logging the failure.
GLuint compile(GLBackend &gl, GLenum type, const char *text, const char *failure)
{
    const GLuint shader = gl.createShader(type);
    if (shader) {
        gl.shaderSource(shader, text);
        if (gl.compileShader(shader))
            return shader;
        // The failed shader still has a number, so it is freed before 0 is returned.
        gl.deleteShader(shader);
    }
    platform::log::warning("fisheye", failure);
    return 0;
}

} // namespace

bool CShaderProgram::Build(const char *vertexText, const char *fragmentText)
{
    Body &b = *body_;
    // A non-zero number alone is not enough: after a context change it may name nothing, so GL is
    // asked too. While the program exists, the texts passed in are not looked at.
    if (b.program && b.gl.isProgram(b.program))
        return true;
    b.locations.clear();
    b.program = b.gl.createProgram();
    if (!b.program)
        return false;
    const GLuint vertex = compile(b.gl, GL_VERTEX_SHADER, vertexText, "Failed to compile vertex shader");
    // The fragment text is not tried after a vertex failure, so only the first failure is logged.
    const GLuint fragment
        = vertex ? compile(b.gl, GL_FRAGMENT_SHADER, fragmentText, "Failed to compile fragment shader") : 0;
    if (vertex && fragment) {
        b.gl.attachShader(b.program, vertex);
        b.gl.attachShader(b.program, fragment);
        if (b.gl.linkProgram(b.program)) {
            // A deleted shader lives on while attached, so detaching first lets both go now; the
            // linked program no longer needs them.
            b.gl.detachShader(b.program, vertex);
            b.gl.detachShader(b.program, fragment);
            b.gl.deleteShader(vertex);
            b.gl.deleteShader(fragment);
            return true;
        }
        platform::log::warning("fisheye", "Failed to link program: " + std::to_string(b.program));
    }
    if (vertex)
        b.gl.deleteShader(vertex);
    if (fragment)
        b.gl.deleteShader(fragment);
    // Also releases shaders still attached after a failed link, which the deletions above only
    // marked.
    b.gl.deleteProgram(b.program);
    // Zero keeps the destructor from deleting this number again and makes the next Build start
    // afresh.
    b.program = 0;
    return false;
}

int CShaderProgram::Location(const char *name)
{
    Body &b = *body_;
    const auto found = b.locations.find(name);
    if (found != b.locations.end())
        return found->second;
    // Attributes and uniforms are numbered separately, so both can have a location 0; an attribute
    // is tried first.
    int location = b.gl.getAttribLocation(b.program, name);
    if (location == -1)
        location = b.gl.getUniformLocation(b.program, name);
    if (location == -1) {
        platform::log::warning("fisheye", std::string("Could not get attrib location for ") + name);
        // Not cached, so a later call asks GL and logs again. GL ignores a uniform set at -1, so
        // the uniform setters pass it on unchecked.
        return -1;
    }
    b.locations.emplace(name, location);
    return location;
}

void CShaderProgram::Use()
{
    body_->gl.useProgram(body_->program);
}

void CShaderProgram::SetInt(const char *name, int value)
{
    body_->gl.uniform1i(Location(name), value);
}

void CShaderProgram::SetVec4(const char *name, int count, const float *values)
{
    body_->gl.uniform4fv(Location(name), count, values);
}

void CShaderProgram::SetMatrix4(const char *name, const float *values, bool transpose)
{
    if (!transpose) {
        body_->gl.uniformMatrix4fv(Location(name), values);
        return;
    }
    // Swaps rows and columns: turned[1] takes values[4] and turned[4] takes values[1]. The
    // separate array leaves the caller's values untouched.
    float turned[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            turned[4 * i + j] = values[4 * j + i];
    body_->gl.uniformMatrix4fv(Location(name), turned);
}

void CShaderProgram::SetTexture(const char *name, int unit, GLuint texture)
{
    body_->gl.uniform1i(Location(name), unit);
    // Binding affects only the active unit, so the unit is chosen first; unit 2 selects
    // GL_TEXTURE2, which stays active afterwards.
    body_->gl.activeTexture(GL_TEXTURE0 + GLenum(unit));
    body_->gl.bindTexture(texture);
}

void CShaderProgram::SetAttribArray(
    const char *name, int components, GLenum type, bool normalised, int stride, const void *pointer)
{
    const int location = Location(name);
    if (location < 0)
        return; // GL would take -1 as a huge attribute index and refuse it
    body_->gl.enableVertexAttribArray(GLuint(location));
    body_->gl.vertexAttribPointer(GLuint(location), components, type, normalised, stride, pointer);
}

void CShaderProgram::DisableAttribArray(const char *name)
{
    const int location = Location(name);
    if (location >= 0)
        body_->gl.disableVertexAttribArray(GLuint(location));
}
