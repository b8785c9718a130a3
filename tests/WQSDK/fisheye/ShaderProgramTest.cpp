// The fisheye shader program: its build and location rules through a
// recording GL backend, and the real shaders under Mesa's OpenGL ES 2.0 (an
// I420 picture drawn through the texture-matrix form reads back in the
// colours of the conversion formula worked on the CPU).
#include "WQSDK/fisheye/ShaderProgram.h"
#include "WQSDK/fisheye/ModelBase.h"
#include "WQSDK/fisheye/QtGLBackend.h"
#include "tests/WQSDK/fisheye/EsContext.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Records what the program asks of GL. Each program gets fresh locations
// (100 x program + a per-name number), so a location kept from an earlier
// program shows.
class RecordingGL final : public GLBackend {
public:
    // Failure switches a test sets before Build. compileShader tells the stages apart by the fixed
    // ids that createShader hands out, 10 for the vertex shader and 11 for the fragment shader.
    bool failVertex = false, failFragment = false, failLink = false;
    // Two separate tables, so a name that is only a uniform costs an extra miss when the
    // attributes are asked first; the lookup counter makes that visible.
    std::map<std::string, int> attributes { { "a_position", 1 }, { "a_texCoord", 2 } };
    std::map<std::string, int> uniforms { { "u_mTex", 3 }, { "s_textureY", 4 } };
    int programsCreated = 0, shadersCreated = 0, shadersDeleted = 0, lookups = 0;
    std::vector<GLuint> programsDeleted;
    // Holds one program at most: createProgram overwrites it, and deleting a program other than
    // the live one leaves it alone. A test sets it to 0 to act out a lost context.
    GLuint live = 0; // the program GL still knows
    std::vector<std::string> calls;
    std::vector<float> lastMatrix;

    // Numbers start at 1, because 0 means "no program" here and in GL.
    GLuint createProgram() override { return live = GLuint(++programsCreated); }
    bool isProgram(GLuint p) override { return p != 0 && p == live; }
    // Records each request, even one for a program that is no longer live, so a needless delete
    // shows in the list.
    void deleteProgram(GLuint p) override
    {
        programsDeleted.push_back(p);
        if (p == live)
            live = 0;
    }
    GLuint createShader(GLenum type) override
    {
        ++shadersCreated;
        return type == GL_VERTEX_SHADER ? 10 : 11;
    }
    void shaderSource(GLuint, const char *) override { }
    bool compileShader(GLuint s) override { return s == 10 ? !failVertex : !failFragment; }
    void deleteShader(GLuint) override { ++shadersDeleted; }
    void attachShader(GLuint, GLuint) override { }
    void detachShader(GLuint, GLuint) override { }
    bool linkProgram(GLuint) override { return !failLink; }
    void useProgram(GLuint) override { }
    GLint getAttribLocation(GLuint p, const char *name) override { return find(attributes, p, name); }
    GLint getUniformLocation(GLuint p, const char *name) override { return find(uniforms, p, name); }
    void uniform1i(GLint l, GLint v) override
    {
        calls.push_back("uniform1i " + std::to_string(l) + " " + std::to_string(v));
    }
    void uniform4fv(GLint, GLsizei, const GLfloat *) override { }
    void uniformMatrix4fv(GLint l, const GLfloat *v) override
    {
        calls.push_back("matrix " + std::to_string(l));
        // Copies the sixteen values, since the pointer is the caller's and is not kept past the
        // call.
        lastMatrix.assign(v, v + 16);
    }
    void enableVertexAttribArray(GLuint l) override { calls.push_back("enable " + std::to_string(l)); }
    void disableVertexAttribArray(GLuint l) override { calls.push_back("disable " + std::to_string(l)); }
    void vertexAttribPointer(GLuint l, GLint n, GLenum, bool, GLsizei, const void *) override
    {
        calls.push_back("pointer " + std::to_string(l) + " " + std::to_string(n));
    }
    GLuint genTexture() override { return 0; }
    bool isTexture(GLuint) override { return false; }
    void deleteTexture(GLuint) override { }
    void activeTexture(GLenum unit) override
    {
        // Logged relative to GL_TEXTURE0, so the entry reads "unit 2" and not the raw enum value.
        calls.push_back("unit " + std::to_string(unit - GL_TEXTURE0));
    }
    void bindTexture(GLuint t) override { calls.push_back("bind " + std::to_string(t)); }
    void texParameteri(GLenum, GLint) override { }
    void texImageLuminance(GLsizei, GLsizei, const void *) override { }
    GLuint genBuffer() override { return 0; }
    bool isBuffer(GLuint) override { return false; }
    void deleteBuffer(GLuint) override { }
    void bindBuffer(GLenum, GLuint) override { }
    void bufferData(GLenum, GLsizeiptr, const void *, GLenum) override { }
    void bufferSubData(GLenum, GLintptr, GLsizeiptr, const void *) override { }
    void viewport(GLint, GLint, GLsizei, GLsizei) override { }
    void clearColor(GLfloat, GLfloat, GLfloat, GLfloat) override { }
    void clear(GLbitfield) override { }
    void enable(GLenum) override { }
    void disable(GLenum) override { }
    void blendFunc(GLenum, GLenum) override { }
    void drawArrays(GLenum, GLint, GLsizei) override { }
    void drawElements(GLenum, GLsizei, GLenum, const void *) override { }

private:
    int find(const std::map<std::string, int> &names, GLuint program, const char *name)
    {
        // Counts before searching, so misses count as well; the caching test relies on this. A
        // missing name gives -1 as in GL, a known one for example 100 x 2 + 3 = 203 for u_mTex in
        // program 2.
        ++lookups;
        const auto it = names.find(name);
        return it == names.end() ? -1 : int(100 * program) + it->second;
    }
};

} // namespace

// Runs Build once for each point of failure. A vertex shader that fails stops the build before the
// fragment shader is created, hence one shader in the first row and two in the others.
TEST(ShaderProgram, AFailedBuildKeepsNoProgramAndNoShader)
{
    const struct {
        const char *what;
        bool failVertex, failFragment, failLink, built;
        int shadersCreated;
    } cases[] = {
        { "vertex shader does not compile", true, false, false, false, 1 },
        { "fragment shader does not compile", false, true, false, false, 2 },
        { "program does not link", false, false, true, false, 2 },
        { "everything works", false, false, false, true, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh recorder for each case, so the counters start at zero. It is declared before the
        // program because the program's destructor still calls into it.
        RecordingGL gl;
        gl.failVertex = c.failVertex;
        gl.failFragment = c.failFragment;
        gl.failLink = c.failLink;
        CShaderProgram program(gl);
        EXPECT_EQ(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader), c.built);
        EXPECT_EQ(program.Program(), c.built ? 1u : 0u);
        EXPECT_EQ(gl.shadersCreated, c.shadersCreated);
        EXPECT_EQ(gl.shadersDeleted, c.shadersCreated); // linked shaders go too
        // Read while the program object is still alive, so the destructor's own delete is not in
        // the list: a failed build must have deleted program 1 itself.
        EXPECT_EQ(gl.programsDeleted, c.built ? std::vector<GLuint> {} : std::vector<GLuint> { 1 });
    }
}

// Build may be called repeatedly. It compiles again only when GL no longer knows the program, and
// cached locations must not outlive the program they came from.
TEST(ShaderProgram, ALiveProgramIsKeptAndANewOneForgetsTheOldLocations)
{
    // Lives outside the inner scope so that the delete made by the program's destructor can still
    // be read after the block.
    RecordingGL gl;
    {
        CShaderProgram program(gl);
        ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
        EXPECT_EQ(program.Location("a_texCoord"), 102);
        EXPECT_EQ(program.Location("u_mTex"), 103); // not an attribute: the uniform
        const int lookups = gl.lookups;
        EXPECT_EQ(program.Location("u_mTex"), 103);
        EXPECT_EQ(gl.lookups, lookups); // cached
        // A name the program lacks is asked again every time.
        EXPECT_EQ(program.Location("u_missing"), -1);
        EXPECT_EQ(program.Location("u_missing"), -1);
        // Two calls with two lookups each, attribute and then uniform: a miss is not cached,
        // unlike the hit above.
        EXPECT_EQ(gl.lookups, lookups + 4);

        // Built and still known to GL: nothing is compiled again.
        ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
        EXPECT_EQ(gl.programsCreated, 1);
        // The context lost the program (a new view, a new context): a new
        // program, whose locations are looked up anew.
        gl.live = 0;
        // isProgram(1) now answers false, so program 2 is created. Program 1 is not deleted, as
        // the list checked after the block holds only 2.
        ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
        EXPECT_EQ(program.Program(), 2u);
        EXPECT_EQ(program.Location("u_mTex"), 203);
        program.SetMatrix4("u_mTex", fisheye::IdentityMatrix().data(), false);
        // The setter goes through the same lookup, so it must also use the new location 203 and
        // not the cached 103.
        EXPECT_EQ(gl.calls.back(), "matrix 203");
    }
    EXPECT_EQ(gl.programsDeleted, std::vector<GLuint> { 2 }); // the destructor's
}

TEST(ShaderProgram, SettersReachTheLocationsByName)
{
    RecordingGL gl;
    CShaderProgram program(gl);
    ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
    // The sampler uniform receives the texture unit, 2, and not the texture's name, 77; the name
    // is bound to that unit afterwards. The expected log fixes this order.
    program.SetTexture("s_textureY", 2, 77);
    program.SetAttribArray("a_position", 3, GL_FLOAT, false, 0, nullptr);
    program.DisableAttribArray("a_position");
    // The lookup gives -1, which as an unsigned attribute index would be a huge number. The setter
    // must therefore issue no call, and the log below ends with "disable 101".
    program.SetAttribArray("a_unknown", 3, GL_FLOAT, false, 0, nullptr); // nothing enabled at -1
    EXPECT_EQ(gl.calls,
        (std::vector<std::string> {
            "uniform1i 104 2", "unit 2", "bind 77", "enable 101", "pointer 101 3", "disable 101" }));
    // ES 2.0 takes no transposed upload: the matrix arrives turned round.
    float m[16];
    // Each element holds its own index, so a value in the uploaded matrix tells where it came
    // from: 4 at index 1 means row and column were swapped, while 15 stays on the diagonal.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    program.SetMatrix4("u_mTex", m, true);
    ASSERT_EQ(gl.lastMatrix.size(), 16u);
    EXPECT_EQ(gl.lastMatrix[1], 4.0f);
    EXPECT_EQ(gl.lastMatrix[4], 1.0f);
    EXPECT_EQ(gl.lastMatrix[15], 15.0f);
}

namespace {

// The side must stay even for the halved chroma planes, and the block a multiple of two, so that
// no chroma sample straddles two blocks.
constexpr int kSide = 64, kBlock = 16;

struct Yuv {
    int y, u, v;
};

// Four by four blocks of different Y, U and V, extremes included.
Yuv blockColour(int bx, int by)
{
    // Blocks are numbered row by row from 0 to 15. Block (1, 1) is number 5: Y = 16 + 65 = 81, U =
    // 185 + 28 = 213, V = 255. The modulo keeps the ordinary chroma values within 28 to 227; the
    // special cases add 0 and 255.
    const int b = by * 4 + bx;
    return { b == 15 ? 255 : 16 + b * 13, b == 0 ? 0 : (b * 37) % 200 + 28,
        b == 5 ? 255 : (b * 71) % 200 + 28 };
}

std::vector<uint8_t> picture()
{
    // One full plane and two quarter planes: 4096 + 1024 + 1024 = 6144 bytes, in the order Y, U, V
    // without padding.
    std::vector<uint8_t> i420(kSide * kSide * 3 / 2);
    uint8_t *Y = i420.data(), *U = Y + kSide * kSide, *V = U + kSide * kSide / 4;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Yuv c = blockColour(x / kBlock, y / kBlock);
            Y[y * kSide + x] = uint8_t(c.y);
            // Four pixels write the same chroma sample. They agree because they lie in one block,
            // so no averaging is needed.
            U[(y / 2) * (kSide / 2) + x / 2] = uint8_t(c.u);
            V[(y / 2) * (kSide / 2) + x / 2] = uint8_t(c.v);
        }
    return i420;
}

// The promised conversion, worked on the CPU.
std::array<int, 3> twin(const Yuv &c)
{
    const double y = c.y / 255.0, u = c.u / 255.0 - 0.5, v = c.v / 255.0 - 0.5;
    // Clamps before rounding, because the formula leaves the range for strong chroma. Block (1, 1)
    // gives 0.888, -0.105 and 0.999, which become 226, 0 and 255.
    auto level = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return { level(y + 1.13983 * v), level(y - 0.39465 * u - 0.58060 * v), level(y + 2.03211 * u) };
}

// A model with nothing but the shared texture-matrix form.
class TextureOnly final : public CExpandModelBase {
public:
    int32_t Step() override { return m_state; }
    // Ignores the pane size and sets up the texture matrix alone; drawQuad brings its own
    // projection and model matrix.
    void UpdateMatrices(int32_t, int32_t) override { UpdateTextureMatrix(true); }
    void ResetView(int32_t, int32_t) override { }
};

// The whole framebuffer as one quad of the unit disc's square.
void drawQuad(QtGLBackend &gl, CShaderProgram &program, const CModelBase &model, const GLuint textures[3])
{
    // Triangle-strip order: bottom left, bottom right, top left, top right. The disc coordinates
    // below must keep the same order, or the picture would be twisted.
    static const float positions[] = { -1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0 };
    static const float disc[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    fisheye::Matrix4 projection = fisheye::IdentityMatrix();
    fisheye::MatrixOrtho(projection, -1, 1, -1, 1, -1, 1);
    // Must come before the setters, since GL writes uniforms to the program in use.
    program.Use();
    // With both switches at 0 the picture is drawn; the flat-colour draw at the end of the test
    // sets them to 1.
    program.SetInt("u_bDrawBoundv", 0);
    program.SetInt("u_bDrawBoundf", 0);
    program.SetMatrix4("u_mProject", projection.data(), false);
    program.SetMatrix4("u_mModel", fisheye::IdentityMatrix().data(), false);
    program.SetMatrix4("u_mTex", model.m_texMatrix.data(), false);
    program.SetTexture("s_textureY", 0, textures[0]);
    program.SetTexture("s_textureU", 1, textures[1]);
    program.SetTexture("s_textureV", 2, textures[2]);
    // The arrays are in client memory. With a buffer bound, GL would take the pointers below as
    // offsets into that buffer.
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    program.SetAttribArray("a_position", 3, GL_FLOAT, false, 0, positions);
    program.SetAttribArray("a_texCoord", 2, GL_FLOAT, false, 0, disc);
    gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.DisableAttribArray("a_position");
    program.DisableAttribArray("a_texCoord");
}

} // namespace

TEST(ShaderProgramGL, AnI420PictureReadsBackInTheFormulaColours)
{
    // Declared first and so destroyed last: the program's destructor needs the context to delete
    // the GL program.
    fisheyetest::EsContext es(kSide, kSide);
    ASSERT_TRUE(es.ok);
    ASSERT_TRUE(es.context.isOpenGLES());
    ASSERT_EQ(es.context.format().majorVersion(), 2);
    QtGLBackend gl;
    CShaderProgram program(gl);
    ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
    // Repeats the kept-program rule against real GL, where the answer comes from the driver and
    // not from the recorder.
    const GLuint built = program.Program();
    ASSERT_TRUE(program.Build(kFisheyeVertexShader, kFisheyeFragmentShader));
    EXPECT_EQ(program.Program(), built);

    const std::vector<uint8_t> i420 = picture();
    GLuint textures[3];
    const uint8_t *planes[3]
        = { i420.data(), i420.data() + kSide * kSide, i420.data() + kSide * kSide * 5 / 4 };
    for (int i = 0; i < 3; ++i) {
        textures[i] = gl.genTexture();
        gl.bindTexture(textures[i]);
        // The default minifying filter expects mipmaps; with none uploaded the texture would be
        // incomplete and sample as black.
        for (GLenum name : { GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER })
            gl.texParameteri(name, GL_LINEAR);
        // Without clamping, linear filtering at the picture's border would blend in the opposite
        // edge.
        for (GLenum name : { GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T })
            gl.texParameteri(name, GL_CLAMP_TO_EDGE);
        const int side = i == 0 ? kSide : kSide / 2;
        // Rows of 64 and 32 bytes are multiples of four, so they fit GL's default unpack alignment
        // without padding.
        gl.texImageLuminance(side, side, planes[i]);
    }

    // The fisheye circle fills the picture: the disc's square maps onto it,
    // picture row y on framebuffer row y from the bottom.
    TextureOnly model;
    ASSERT_TRUE(model.SetFisheyeParam(0, kSide, kSide, kSide / 2, kSide / 2, kSide / 2));
    model.UpdateMatrices(kSide, kSide);
    gl.viewport(0, 0, kSide, kSide);
    // White and opaque, so the transparent black expected later in the corner can only come from
    // the shader and not from the clear.
    gl.clearColor(1, 1, 1, 1);
    gl.clear(GL_COLOR_BUFFER_BIT);
    drawQuad(gl, program, model, textures);
    std::vector<uint8_t> rgba = es.read();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (x % kBlock < 3 || x % kBlock > 12 || y % kBlock < 3 || y % kBlock > 12)
                continue; // chroma is filtered across block edges
            const uint8_t *p = &rgba[(size_t(y) * kSide + x) * 4];
            const auto want = twin(blockColour(x / kBlock, y / kBlock));
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Two levels of tolerance allow for the shader's precision and the rounding to eight
            // bits.
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(p[k], want[k], 2) << "channel " << k;
            ASSERT_EQ(p[3], 255);
        }

    // A larger circle reaches past the picture: there the shader gives
    // transparent black, inside the same colours as before.
    ASSERT_TRUE(model.SetFisheyeParam(0, kSide, kSide, kSide * 0.75f, kSide / 2, kSide / 2));
    // SetFisheyeParam alone is not enough for drawQuad, which reads m_texMatrix. With radius 48
    // around 32, the square now spans -16 to 80 in picture pixels, 1.5 for each framebuffer pixel.
    model.UpdateMatrices(kSide, kSide);
    gl.clear(GL_COLOR_BUFFER_BIT);
    drawQuad(gl, program, model, textures);
    rgba = es.read();
    // The centre of pixel 0 lands at 0.5 x 1.5 - 16 = -15.25 on both axes, outside the picture.
    const uint8_t *corner = &rgba[0];
    EXPECT_EQ(
        (std::vector<int> { corner[0], corner[1], corner[2], corner[3] }), (std::vector<int> { 0, 0, 0, 0 }));
    // Pixel (28, 28) lands at 28.5 x 1.5 - 16 = 26.75, well inside block (1, 1), which covers 16
    // to 32.
    const uint8_t *middle = &rgba[(size_t(kSide / 2 - 4) * kSide + kSide / 2 - 4) * 4];
    const auto want = twin(blockColour(1, 1));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(middle[k], want[k], 2);
    EXPECT_EQ(middle[3], 255);

    // Borders and markers: clip-space points in a flat colour.
    static const float clip[] = { -1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1 };
    // The green value 0.7 x 255 = 178.5 may round either way, which the tolerance of 1 around 179
    // covers.
    const float colour[4] = { 0.0f, 0.7f, 1.0f, 1.0f };
    program.SetInt("u_bDrawBoundv", 1);
    program.SetInt("u_bDrawBoundf", 1);
    program.SetVec4("u_bBoudClr", 1, colour);
    // Only positions are supplied; drawQuad has already disabled the texture coordinate array, so
    // this draw does not read it.
    program.SetAttribArray("a_position", 3, GL_FLOAT, false, 0, clip);
    gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.DisableAttribArray("a_position");
    rgba = es.read();
    // The quad covers the whole framebuffer, so any pixel would do. In the draw before, this one,
    // x 50 and y 10, fell just outside the picture at y = -0.25.
    const uint8_t *flat = &rgba[(size_t(10) * kSide + 50) * 4];
    EXPECT_NEAR(flat[0], 0, 1);
    EXPECT_NEAR(flat[1], 179, 1);
    EXPECT_NEAR(flat[2], 255, 1);
    for (GLuint t : textures)
        gl.deleteTexture(t);
}
