// The live player's I420 renderer, on OpenGL ES 2.0 or the CPU; main thread only.
#include "WQSDK/player/YUVRenderer.h"

#include "WQSDK/player/FFMPEGDecoder.h"
#include "WQSDK/player/YUVConvert.h"
#include "platform/PhotoAlbum.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPalette>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char *const kVertexShader =
    "attribute vec4 position; attribute vec2 texcoord; uniform mat4 modelViewProjectionMatrix; varying vec2 "
    "v_texcoord; void main() { gl_Position = modelViewProjectionMatrix * position; v_texcoord = texcoord.xy; }";
const char *const kFragmentShader =
    "varying highp vec2 v_texcoord; uniform sampler2D s_texture_y; uniform sampler2D s_texture_u; uniform "
    "sampler2D s_texture_v; void main() { highp float y = texture2D(s_texture_y, v_texcoord).r; highp float u = "
    "texture2D(s_texture_u, v_texcoord).r - 0.5; highp float v = texture2D(s_texture_v, v_texcoord).r - 0.5; "
    "highp float r = y + 1.402 * v; highp float g = y - 0.344 * u - 0.714 * v; highp float b = y + 1.772 * u; "
    "gl_FragColor = vec4(r,g,b,1.0); }";

const GLfloat kPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kUpright[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const GLfloat kTurned[8] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// Shared by every player, main thread only: the first row of the picture at
// the top, or the picture turned by 180 degrees.
GLfloat g_texCoords[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

QSurfaceFormat es2WidgetFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGLES);
    f.setVersion(2, 0);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    return f;
}

namespace {

struct Es2Probe {
    bool possible = false;
    bool software = false;
};

const Es2Probe &es2Probe()
{
    static const Es2Probe probed = [] {
        Es2Probe r;
        // The offscreen platform draws widgets into memory only: it cannot
        // compose a GL widget into a window (Qt crashes flushing one), and
        // its GLX probe context leaves an X error that ends the program.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return r;
        QOpenGLContext probe;
        probe.setFormat(es2WidgetFormat());
        if (!probe.create())
            return r;
        // A context the platform makes but cannot make current (offscreen
        // without a GL integration) is no better than none.
        QOffscreenSurface surface;
        surface.setFormat(probe.format());
        surface.create();
        if (!surface.isValid() || !probe.makeCurrent(&surface))
            return r;
        r.possible = true;
        const auto *name = reinterpret_cast<const char *>(probe.functions()->glGetString(GL_RENDERER));
        const QByteArray renderer = QByteArray(name ? name : "").toLower();
        r.software = renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast")
                     || renderer.contains("software rasterizer");
        probe.doneCurrent();
        return r;
    }();
    return probed;
}

// Where the live picture is drawn: the setting WQ_PLAYER_DRAWING, else GL
// where a driver draws on a GPU and the CPU everywhere else. Where no GPU
// can be there, no GL driver is loaded to learn that its renderer is a CPU
// rasterizer (Mesa's llvmpipe alone maps some 50 MiB and costs a tenth of a
// second to load).
bool drawWithGl()
{
    const QByteArray choice = qgetenv("WQ_PLAYER_DRAWING").toLower();
    if (choice == "cpu")
        return false;
    if (choice == "gl")
        return es2Probe().possible;
    if (!gpuDriverPossible(QStringLiteral("/dev"), qgetenv("LIBGL_ALWAYS_SOFTWARE")))
        return false;
    return es2Probe().possible && !es2Probe().software;
}

} // namespace

bool gpuDriverPossible(const QString &devices, const QByteArray &alwaysSoftware)
{
    // Mesa's own reading of the setting: anything but a false word is true.
    const QByteArray software = alwaysSoftware.trimmed().toLower();
    if (!software.isEmpty() && software != "0" && software != "false" && software != "no" && software != "n"
        && software != "f")
        return false;
    const QDir dri(devices + QStringLiteral("/dri"));
    if (!dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    return QFileInfo::exists(devices + QStringLiteral("/nvidiactl"));
}

bool es2ContextPossible()
{
    return es2Probe().possible;
}

// The GL surface: hands its GL work to the renderer, lets the pointer through
// to the player view.
class YUVRenderer::Surface : public QOpenGLWidget {
public:
    explicit Surface(YUVRenderer *renderer) : QOpenGLWidget(renderer), renderer_(renderer)
    {
        setFormat(es2WidgetFormat());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override { renderer_->initializeGL(); }
    void resizeGL(int, int) override { renderer_->resizeGL(); }
    void paintGL() override { renderer_->paintGL(); }

private:
    YUVRenderer *renderer_;
};

// The CPU surface: paints the renderer's picture straight into the window's
// backing store, lets the pointer through to the player view.
class YUVRenderer::RasterSurface : public QWidget {
public:
    explicit RasterSurface(YUVRenderer *renderer) : QWidget(renderer), renderer_(renderer)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Every paint covers the whole surface: nothing beneath to draw first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(std::max(1, int(width() * ratio + 0.5)), std::max(1, int(height() * ratio + 0.5)));
        renderer_->paintRaster(painter, rect(), pixels, true);
    }
    // As the GL surface's rebuilt buffers do: cleared until the next picture.
    void resizeEvent(QResizeEvent *) override { renderer_->layoutSubviews(); }

private:
    YUVRenderer *renderer_;
};

YUVRenderer::YUVRenderer(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    if (drawWithGl()) {
        surface_ = new Surface(this);
        surface_->setGeometry(rect());
        return;
    }
    raster_ = new RasterSurface(this);
    raster_->setGeometry(rect());
    glesSetup_ = true;
    renderEnable_ = true;
}

YUVRenderer::~YUVRenderer()
{
    releaseGL();
}

QOpenGLWidget *YUVRenderer::glSurface() const
{
    return surface_;
}

void YUVRenderer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (surface_)
        surface_->setGeometry(rect());
    if (raster_)
        raster_->setGeometry(rect());
}

void YUVRenderer::scheduleDraw()
{
    if (surface_)
        surface_->update();
    if (raster_)
        raster_->update();
}

void YUVRenderer::releaseGL()
{
    if (!surface_ || !surface_->context() || !surface_->isValid())
        return;
    surface_->makeCurrent();
    if (textures_[0])
        glDeleteTextures(3, textures_);
    std::fill(std::begin(textures_), std::end(textures_), 0u);
    heldUploaded_ = false;
    if (program_)
        glDeleteProgram(program_);
    program_ = 0;
    surface_->doneCurrent();
    glesSetup_ = false;
}

void YUVRenderer::initializeGL()
{
    initializeOpenGLFunctions();
    glesSetup_ = false;
    shaderWarmed_ = false;
    // A new context has no textures of ours yet.
    std::fill(std::begin(textures_), std::end(textures_), 0u);
    heldUploaded_ = false;
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    rowLength_ = context
                 && (!context->isOpenGLES() || context->format().majorVersion() >= 3
                     || context->hasExtension(QByteArrayLiteral("GL_EXT_unpack_subimage")));
    if (loadShaders() && glGetError() == GL_NO_ERROR) {
        glesSetup_ = true;
        renderEnable_ = true;
    }
}

bool YUVRenderer::loadShaders()
{
    program_ = glCreateProgram();
    auto compile = [this](GLenum kind, const char *text) -> GLuint {
        GLuint s = glCreateShader(kind);
        if (!s)
            return 0;
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    bool result = false;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kFragmentShader) : 0;
    if (vs && fs && program_) {
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glBindAttribLocation(program_, 0, "position");
        glBindAttribLocation(program_, 1, "texcoord");
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (linked) {
            glValidateProgram(program_);
            GLint valid = 0;
            glGetProgramiv(program_, GL_VALIDATE_STATUS, &valid);
            result = valid != 0;
            uniformMatrix_ = glGetUniformLocation(program_, "modelViewProjectionMatrix");
            uniformSamplers_[0] = glGetUniformLocation(program_, "s_texture_y");
            uniformSamplers_[1] = glGetUniformLocation(program_, "s_texture_u");
            uniformSamplers_[2] = glGetUniformLocation(program_, "s_texture_v");
        }
    }
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    if (!result && program_) {
        glDeleteProgram(program_);
        program_ = 0;
    }
    return result;
}

void YUVRenderer::resizeGL()
{
    // QOpenGLWidget has already rebuilt its framebuffer at the new size.
    layoutSubviews();
}

void YUVRenderer::layoutSubviews()
{
    // The zoom matrix follows the current fScale from here on (clearView
    // resets fScale without touching the matrix until a layout).
    matrixScale_ = fScale_;
    if (!firstLoad_) {
        firstLoad_ = true;
        resetRenderData();
    }
    drawPicture_ = false; // updateRender: cleared until the next picture or freshRender
    record_.reset();
    scheduleDraw();
}

void YUVRenderer::layoutKeepingPicture()
{
    // Not a synchronous paint of the held picture before the pass: with GL
    // every paint composes the whole window anew, and at four views on a
    // software driver four such paints at a stream's start kept the main
    // thread from the next pictures for several frame intervals.
    const bool keep = drawPicture_ && held_ && !record_;
    layoutSubviews();
    drawPicture_ = keep;
}

void YUVRenderer::loadMatrix(float s)
{
    // Orthographic, left = bottom = near = -s, right = top = far = s.
    const GLfloat m[16] = {1.0f / s, 0, 0, 0, 0, 1.0f / s, 0, 0, 0, 0, -1.0f / s, 0, 0, 0, 0, 1.0f};
    glUniformMatrix4fv(uniformMatrix_, 1, GL_FALSE, m);
}

void YUVRenderer::makeTextureData(const uint8_t *const planes[3], const int strides[3], int W, int H)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (textures_[0] == 0) {
        glGenTextures(3, textures_);
        std::fill(std::begin(texW_), std::end(texW_), 0);
        std::fill(std::begin(texH_), std::end(texH_), 0);
    }
    for (int i = 0; i < 3; ++i) {
        const int w = i == 0 ? W : W / 2;
        const int h = i == 0 ? H : H / 2;
        const uint8_t *texels = planes[i];
        const bool padded = strides[i] != w;
        if (padded && rowLength_) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, strides[i]);
        } else if (padded) {
            rows_.resize(size_t(w) * size_t(h));
            for (int r = 0; r < h; ++r)
                std::memcpy(rows_.data() + size_t(r) * size_t(w), texels + size_t(r) * size_t(strides[i]), size_t(w));
            texels = rows_.data();
        }
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
        const bool sameSize = w == texW_[i] && h == texH_[i];
        // Same size: update the texels in place, no new storage.
        if (sameSize)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
        if (padded && rowLength_)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (sameSize)
            continue;
        texW_[i] = w;
        texH_[i] = h;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

bool YUVRenderer::prepareRender()
{
    if (textures_[0] == 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
        glUniform1i(uniformSamplers_[i], i);
    }
    return true;
}

bool YUVRenderer::drawTextures()
{
    if (!prepareRender())
        return false;
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, g_texCoords);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return true;
}

namespace {

// One plane's rows at the width the textures take (W/2 for chroma), copied
// only when the plane's own rows are wider (odd sizes rounded up).
const uint8_t *planeRows(const std::vector<uint8_t> &plane, int rowBytes, int w, int h, std::vector<uint8_t> &scratch)
{
    if (rowBytes == w)
        return plane.data();
    scratch.resize(size_t(w) * h);
    for (int i = 0; i < h; ++i)
        std::memcpy(scratch.data() + size_t(i) * w, plane.data() + size_t(i) * rowBytes, size_t(w));
    return scratch.data();
}

// The row length of a record's chroma planes: rounded up as the decoder
// makes them, or exactly halved; 0 when a plane is too short for either.
int chromaRowBytes(const NSYUVData &p)
{
    const size_t up = size_t((p.nWidth + 1) / 2) * size_t((p.nHeight + 1) / 2);
    const size_t down = size_t(p.nWidth / 2) * size_t(p.nHeight / 2);
    const size_t have = std::min(p.uData.size(), p.vData.size());
    if (have >= up)
        return (p.nWidth + 1) / 2;
    if (have >= down)
        return p.nWidth / 2;
    return 0;
}

} // namespace

void YUVRenderer::paintGL()
{
    // Cleared to opaque black: a transparent clear would let the window
    // behind show through where the player should look empty.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!glesSetup_ || !program_)
        return;
    glUseProgram(program_);
    loadMatrix(matrixScale_);
    if (!shaderWarmed_) {
        shaderWarmed_ = true;
        if (!record_ && !(drawPicture_ && held_))
            warmShader();
    }
    if (record_) {
        const NSYUVData &p = *record_;
        const int W = p.nWidth, H = p.nHeight;
        const int rowBytes = chromaRowBytes(p);
        std::vector<uint8_t> u, v;
        heldUploaded_ = false; // the textures now hold the record
        const uint8_t *planes[3] = {p.yData.data(), planeRows(p.uData, rowBytes, W / 2, H / 2, u),
                                    planeRows(p.vData, rowBytes, W / 2, H / 2, v)};
        const int strides[3] = {W, W / 2, W / 2};
        makeTextureData(planes, strides, W, H);
    } else {
        if (!drawPicture_ || dataWidth_ < 1 || dataHeight_ < 1)
            return;
        if (!held_)
            return;
        if (!heldUploaded_) {
            const uint8_t *planes[3] = {held_->plane(0), held_->plane(1), held_->plane(2)};
            const int strides[3] = {held_->stride(0), held_->stride(1), held_->stride(2)};
            makeTextureData(planes, strides, dataWidth_, dataHeight_);
            heldUploaded_ = true;
            held_->shown = true;
            ++picturesUploaded_;
        }
    }
    if (drawTextures())
        ++picturesDrawn_;
}

void YUVRenderer::warmShader()
{
    // A software driver compiles the program's machine code at its first
    // draw, not at link: some milliseconds a view on the main thread. Drawn
    // here, in the empty view's first paint, that lands before the stream
    // rather than among its first pictures, where four views' compiling
    // kept the main thread from pictures that were then lost. The draw takes
    // the state a picture's does (textures of sizes that are not powers of
    // two, linear, clamped), so the code it makes is the code pictures use.
    static const uint8_t luma[6 * 6] = {};
    static const uint8_t chroma[3 * 3] = {128, 128, 128, 128, 128, 128, 128, 128, 128};
    const uint8_t *planes[3] = {luma, chroma, chroma};
    const int strides[3] = {6, 3, 3};
    makeTextureData(planes, strides, 6, 6);
    drawTextures();
    heldUploaded_ = false; // the textures hold no picture now
    // The view stays the black of its clear.
    glClear(GL_COLOR_BUFFER_BIT);
}

void YUVRenderer::paintRaster(QPainter &painter, const QRect &target, QSize pixels, bool count)
{
    const uint8_t *planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    int W = 0, H = 0;
    std::vector<uint8_t> u, v;
    if (record_) {
        const NSYUVData &p = *record_;
        W = p.nWidth;
        H = p.nHeight;
        const int rowBytes = chromaRowBytes(p);
        planes[0] = p.yData.data();
        planes[1] = planeRows(p.uData, rowBytes, W / 2, H / 2, u);
        planes[2] = planeRows(p.vData, rowBytes, W / 2, H / 2, v);
        strides[0] = W;
        strides[1] = strides[2] = W / 2;
        heldUploaded_ = false; // the scaler's image now holds the record
    } else if (drawPicture_ && held_ && dataWidth_ >= 1 && dataHeight_ >= 1) {
        W = dataWidth_;
        H = dataHeight_;
        for (int i = 0; i < 3; ++i) {
            planes[i] = held_->plane(i);
            strides[i] = held_->stride(i);
        }
    }
    if (!planes[0]) {
        painter.fillRect(target, Qt::black);
        return;
    }
    const bool turned = isReversed();
    if (record_ || !heldUploaded_ || frameSize_ != pixels || frameScale_ != matrixScale_ || frameTurned_ != turned) {
        frameSize_ = QSize();
        if (!scaler_.scale(planes, strides, W, H, matrixScale_, turned, pixels)) {
            painter.fillRect(target, Qt::black);
            heldUploaded_ = false;
            return;
        }
        frameSize_ = pixels;
        frameScale_ = matrixScale_;
        frameTurned_ = turned;
        if (!record_ && !heldUploaded_) {
            heldUploaded_ = true;
            held_->shown = true;
            ++picturesUploaded_;
        }
    }
    painter.drawImage(QRectF(target), scaler_.image(), QRectF(QPointF(), QSizeF(pixels)));
    if (count)
        ++picturesDrawn_;
}

void YUVRenderer::render(std::shared_ptr<const NSYUVData> picture)
{
    if (!renderEnable_ || !glesSetup_ || !picture || picture->nWidth <= 0 || picture->nHeight < 1)
        return;
    const NSYUVData &p = *picture;
    if (p.yData.size() < size_t(p.nWidth) * size_t(p.nHeight) || chromaRowBytes(p) == 0)
        return; // planes shorter than the size says: nothing to draw from
    record_ = std::move(picture);
    scheduleDraw();
}

namespace {

// Bytes from the start of a W x H picture that drawing and the CPU converters
// may read: up to the end of the V plane, which begins at W x H x 5 / 4 and
// holds (W / 2) x (H / 2) bytes, and for odd sizes the converters' last
// chroma column and row beyond that.
size_t bytesRead(int32_t W, int32_t H)
{
    return size_t(W) * size_t(H) * 5 / 4 + size_t(W / 2 + 1) * size_t(H / 2 + 1);
}

} // namespace

void YUVRenderer::hold(PicturePtr picture, int32_t W, int32_t H)
{
    // A short picture draws 0 where its bytes end (a lent one is whole).
    const size_t need = bytesRead(W, H);
    if (!picture->lent && size_t(picture->size) < need)
        std::memset(picture->data() + picture->size, 0, need - size_t(picture->size));
    if (held_ && held_ != picture && drawPicture_ && !record_ && !heldUploaded_)
        ++picturesReplaced_; // never drawn: the newer one is drawn instead
    dataWidth_ = W;
    dataHeight_ = H;
    held_ = std::move(picture);
    heldUploaded_ = false;
    freshRender();
}

void YUVRenderer::renderYUVData(const uint8_t *data, int32_t size, int32_t W, int32_t H)
{
    if (!renderEnable_ || !glesSetup_ || !data || size <= 0 || W <= 0 || H <= 0)
        return;
    if (int64_t(W) * H * 3 > kRenderDataBytes || size > kRenderDataBytes)
        return; // larger than the buffer: cannot be held
    const size_t need = std::max(size_t(size), bytesRead(W, H));
    if (!own_ || own_->capacity() < need)
        own_ = std::make_shared<HandedPicture>(need);
    std::memcpy(own_->data(), data, size_t(size));
    own_->size = size;
    own_->W = W; // its planes lie where a W x H picture's do
    own_->H = H;
    own_->timeStamp = 0;
    hold(own_, W, H);
}

void YUVRenderer::renderPicture(PicturePtr picture)
{
    if (!renderEnable_ || !glesSetup_ || !picture || picture->size <= 0 || picture->W <= 0 || picture->H <= 0)
        return;
    if (!picture->lent
        && (size_t(picture->size) > picture->capacity() || bytesRead(picture->W, picture->H) > picture->capacity()))
        return;
    const int32_t W = picture->W, H = picture->H;
    hold(std::move(picture), W, H);
}

void YUVRenderer::freshRender()
{
    drawPicture_ = true;
    record_.reset();
    scheduleDraw();
}

void YUVRenderer::updateRender()
{
    if (!glesSetup_ || dataWidth_ < 1 || dataHeight_ < 1)
        return;
    drawPicture_ = false;
    record_.reset();
    scheduleDraw();
}

void YUVRenderer::clearView()
{
    if (!glesSetup_)
        return;
    fScale_ = 1.0f;
    drawPicture_ = false;
    record_.reset();
    scheduleDraw();
}

void YUVRenderer::resetRenderData()
{
    if (!held_ || dataWidth_ < 1 || dataHeight_ < 1)
        return;
    if (held_->lent) {
        // Nobody writes into a lent picture: a buffer of the renderer's own.
        const size_t need = bytesRead(dataWidth_, dataHeight_);
        if (!own_ || own_->capacity() < need)
            own_ = std::make_shared<HandedPicture>(need);
        own_->size = int32_t(need);
        own_->W = dataWidth_;
        own_->H = dataHeight_;
        own_->timeStamp = held_->timeStamp;
        held_ = own_;
    }
    std::memset(held_->data(), 0xFF, bytesRead(dataWidth_, dataHeight_));
    heldUploaded_ = false;
}

bool YUVRenderer::scale(double gestureScale)
{
    double s = fScale_;
    s += gestureScale < 1.0 ? 0.05 : -0.01;
    fScale_ = float(s);
    if (fScale_ > 1.0f)
        fScale_ = 1.0f;
    else if (fScale_ < 0.1f)
        fScale_ = 0.1f;
    matrixScale_ = fScale_;
    freshRender();
    return true;
}

void YUVRenderer::setReverse(bool reverse)
{
    std::memcpy(g_texCoords, reverse ? kTurned : kUpright, sizeof g_texCoords);
}

bool YUVRenderer::isReversed()
{
    return std::memcmp(g_texCoords, kTurned, sizeof g_texCoords) == 0;
}

QImage YUVRenderer::snapshot()
{
    if (raster_) {
        const qreal ratio = devicePixelRatioF();
        QImage image(std::max(1, int(width() * ratio + 0.5)), std::max(1, int(height() * ratio + 0.5)),
                     QImage::Format_RGB32);
        QPainter painter(&image);
        paintRaster(painter, image.rect(), image.size(), false);
        painter.end();
        return image.convertToFormat(QImage::Format_RGBA8888);
    }
    if (!glesSetup_ || !surface_ || !surface_->isValid())
        return {};
    surface_->makeCurrent();
    // The drawable's size in pixels, not points: on a high-density screen the
    // framebuffer holds devicePixelRatio times more in each direction.
    const qreal ratio = devicePixelRatioF();
    const int W = std::max(1, int(width() * ratio + 0.5));
    const int H = std::max(1, int(height() * ratio + 0.5));
    glBindFramebuffer(GL_FRAMEBUFFER, surface_->defaultFramebufferObject());
    std::vector<uint8_t> pixels(size_t(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    surface_->doneCurrent();
    QImage image(W, H, QImage::Format_RGBA8888);
    for (int i = 0; i < H; ++i) // GL rows run bottom-up
        std::memcpy(image.scanLine(i), pixels.data() + size_t(H - 1 - i) * W * 4, size_t(W) * 4);
    return image;
}

QImage YUVRenderer::GetRBGImage() const
{
    const int W = dataWidth_, H = dataHeight_;
    if (W < 1 || H < 1 || !held_)
        return {};
    QImage image(W, H, QImage::Format_RGB32); // blue, green, red, unused in memory (little-endian)
    yuv::YUV420ToRGB32(reinterpret_cast<uint32_t *>(image.bits()), held_->plane(0), held_->plane(1),
                       held_->plane(2), W, H, held_->stride(0), held_->stride(1), int(image.bytesPerLine()),
                       yuv::defaultYUVTable());
    return image;
}

QImage YUVRenderer::heldPictureBGR24() const
{
    const int W = dataWidth_, H = dataHeight_;
    if (W < 1 || H < 1 || !held_)
        return {};
    std::vector<uint8_t> bgr(size_t(W) * H * 3);
    std::vector<uint8_t> packed;
    const uint8_t *y = held_->packed(packed);
    if (!yuv::YUV420_To_BGR24(y, y + size_t(W) * H, y + size_t(W) * H * 5 / 4, bgr.data(), W, H))
        return {};
    QImage image(W, H, QImage::Format_BGR888);
    for (int i = 0; i < H; ++i)
        std::memcpy(image.scanLine(i), bgr.data() + size_t(i) * W * 3, size_t(W) * 3);
    return image;
}

bool YUVRenderer::ScreenShotAndSaveToPath(const QString &, std::function<void(bool, const QString &)> done)
{
    const QImage image = heldPictureBGR24();
    if (image.isNull())
        return false;
    platform::PhotoAlbum::saveImage(image, std::move(done));
    return true;
}
