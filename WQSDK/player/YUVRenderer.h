// The live player's picture: a black view with a drawing surface filling it,
// which draws one I420 picture (full-range BT.601) with pinch zoom about the
// centre, a 180-degree turn, the drawable cleared on every resize, and
// read-back of the drawable. Two surfaces do that:
//
// - OpenGL ES 2.0, where the GL driver draws on a GPU: three luminance
//   textures and a GLSL ES 1.00 shader. The surface carries an ES 2.0 format
//   of its own (never the application's default) and the renderer calls only
//   the ES 2.0 subset through QOpenGLFunctions.
// - The CPU (PictureScaler: libswscale into the widget's backing store),
//   where GL is a CPU rasterizer itself (Mesa's llvmpipe; where no GPU
//   device is there at all, known without loading a GL driver) or no context
//   can be made at all (no GL driver loads, or a platform without GL such as
//   offscreen). The setting WQ_PLAYER_DRAWING ("gl" or "cpu") takes
//   one of them whatever the driver; "gl" without a context still draws on
//   the CPU.
//
// Owned by its parent widget (the player view). Every operation runs on the
// main thread: the pacing worker posts each picture to the main queue.
//
// Drawing happens in the surface's paint: renderPicture()/renderYUVData()/
// freshRender() mark the held picture for drawing and schedule a paint;
// updateRender()/clearView() mark a cleared frame. The zoom in use follows
// scale() and resizes only, so clearView() resets fScale without changing the
// picture until then.
//
// Cost per picture: a handed picture is held as it came (no copy); it is
// uploaded (GL: glTexSubImage2D in place while the size stays the same) or
// scaled (CPU) once per new picture; a paint that only redraws (expose)
// does neither. A lent picture's planes keep the decoder's padded rows: GL
// uploads them with their row length (GL_UNPACK_ROW_LENGTH, where the
// context has it: ES 3 or GL_EXT_unpack_subimage), else their rows are
// gathered first; the CPU reads them in place.
#pragma once

#include "WQSDK/player/PictureHandOff.h"
#include "WQSDK/player/PictureScaler.h"

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct NSYUVData;
class QPainter;
class QSurfaceFormat;

// The OpenGL ES 2.0 format (8 bits a channel) that the player views set on
// themselves, never as the application's default.
QSurfaceFormat es2WidgetFormat();
// Whether a context in that format can be made and made current here at all
// (asked once per process). A view makes its GL surface only when it can.
bool es2ContextPossible();
// Whether a GL driver here may draw on a GPU, asked without loading one: a
// GPU's device under `devices` (a DRM card or render node in dri/, or
// NVIDIA's nvidiactl), and the GL library not told to draw in software
// (`alwaysSoftware`, the value of LIBGL_ALWAYS_SOFTWARE). Without, every GL
// driver is a CPU rasterizer and the live picture is drawn on the CPU.
bool gpuDriverPossible(const QString &devices, const QByteArray &alwaysSoftware);

class YUVRenderer : public QWidget, protected QOpenGLFunctions {
public:
    // The largest picture renderYUVData takes: W x H x 3 and size within 9 MiB.
    static constexpr int32_t kRenderDataBytes = 0x900000;

    explicit YUVRenderer(QWidget *parent = nullptr);
    ~YUVRenderer() override;

    // One picture of W x H pixels, `size` bytes: copied, then drawn. Ignored
    // unless drawing is enabled and the sizes are positive; a picture whose
    // W x H x 3 or size exceeds kRenderDataBytes is dropped (it cannot be
    // held). Bytes a short picture lacks draw as 0.
    void renderYUVData(const uint8_t *data, int32_t size, int32_t W, int32_t H);
    // A handed picture, held and drawn without a copy; the previous one goes
    // back to its pool. Ignored like renderYUVData, and when its buffer is
    // too small for a W x H picture.
    void renderPicture(PicturePtr picture);
    // Draws the held picture again.
    void freshRender();
    // Draws a picture given as separate planes; the held picture is not
    // touched. Ignored unless drawing is enabled, the width is positive, the
    // height at least 1 and each plane holds the bytes its size needs.
    void render(std::shared_ptr<const NSYUVData> picture);
    // Clears the drawable (no picture) when a picture is held.
    void updateRender();
    // Clears the drawable and resets the zoom to 1.0.
    void clearView();
    // Fills the held picture with 0xFF.
    void resetRenderData();
    // One zoom step from a pinch gesture's cumulative scale: below 1 zooms out
    // by 0.05, otherwise in by 0.01; fScale stays within 0.1..1.0. Always true.
    bool scale(double gestureScale);
    // Turns every renderer's picture by 180 degrees (true) or back; the
    // texture coordinates are shared by all players.
    static void setReverse(bool reverse);
    static bool isReversed();
    // Kept for the player's start and stop; draws nothing.
    void EnableRender(bool) {}
    // What a layout pass does, without a change of size: the zoom matrix
    // follows fScale again and the drawable is cleared until the next
    // picture.
    void layoutSubviews();
    // The layout pass the player asks for once after a stream's first
    // picture: the zoom as above, but the picture held for drawing stays
    // drawn, or is drawn by the next paint if none has drawn it yet (the
    // first picture is never lost to the pass, and never needs a paint of
    // its own).
    void layoutKeepingPicture();

    // Drawing allowed (NO while the application is not active).
    void setRenderEnable(bool enable) { renderEnable_ = enable; }
    bool isRenderEnable() const { return renderEnable_; }
    bool isGLESSetup() const { return glesSetup_; }
    float fScale() const { return fScale_; }
    // The zoom of the matrix in use: fScale as of the last zoom step or layout.
    float loadedScale() const { return matrixScale_; }
    int32_t dataWidth() const { return dataWidth_; }
    int32_t dataHeight() const { return dataHeight_; }
    // Number of paints that drew a picture (for tests and the overlay).
    uint64_t picturesDrawn() const { return picturesDrawn_; }
    // Pictures uploaded into the textures, and the time stamp of the held
    // one (for tests and benchmarks).
    uint64_t picturesUploaded() const { return picturesUploaded_; }
    // Pictures held for drawing that a newer one replaced before a paint
    // drew them (for benchmarks and tests).
    uint64_t picturesReplaced() const { return picturesReplaced_; }
    int32_t heldTimeStamp() const { return held_ ? held_->timeStamp : 0; }

    // The GL surface; null when the picture is drawn on the CPU.
    QOpenGLWidget *glSurface() const;
    // Whether the picture is drawn on the CPU (no GL surface).
    bool drawsOnCpu() const { return raster_ != nullptr; }
    // The CPU surface's scaler (its guards, for tests).
    const PictureScaler &scaler() const { return scaler_; }

    // The drawable read back (GL: glReadPixels), upright, sized from the
    // drawable's pixels (points x device pixel ratio). Null image when
    // drawing is not set up.
    QImage snapshot();
    // The held picture converted on the CPU (table-driven, limited range).
    QImage GetRBGImage() const;
    // The held picture converted on the CPU to 24-bit pixels.
    QImage heldPictureBGR24() const;
    // The drawable read back as an image of its own (what snapshot gives).
    QImage glToUIImage() { return snapshot(); }
    // Saves the held picture, converted to 24-bit pixels, to the photo album
    // (the path is not used: the album names its files). False, and nothing
    // saved, without a held picture. done runs on the main thread.
    bool ScreenShotAndSaveToPath(const QString &path, std::function<void(bool ok, const QString &saved)> done = {});

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Surface;
    class RasterSurface;
    void initializeGL();
    void resizeGL();
    void paintGL();
    // The CPU surface's paint: the picture (or black) into `target` of
    // `pixels` device pixels; counts a drawn picture when `count`.
    void paintRaster(QPainter &painter, const QRect &target, QSize pixels, bool count);
    // Schedules a paint of the surface (nothing without one).
    void scheduleDraw();
    bool loadShaders();
    // Draws the program once, unseen, with a picture's state (see the .cpp).
    void warmShader();
    // Planes Y, U, V of a W x H picture, each with its row length in bytes.
    void makeTextureData(const uint8_t *const planes[3], const int strides[3], int W, int H);
    // Takes `picture` as the held one, W x H, and schedules its drawing.
    void hold(PicturePtr picture, int32_t W, int32_t H);
    bool prepareRender();
    // The textures drawn over the whole drawable; false before any upload.
    bool drawTextures();
    void loadMatrix(float s);
    void releaseGL();

    Surface *surface_ = nullptr;            // Qt child; null when drawing on the CPU
    RasterSurface *raster_ = nullptr;       // Qt child; null when drawing with GL
    PictureScaler scaler_;                  // the CPU surface's scaling
    QSize frameSize_;                       // the drawable's pixels the scaler's image was made for
    float frameScale_ = 0.0f;               // the zoom and turn it was made with
    bool frameTurned_ = false;
    PicturePtr held_;                       // the held picture; null before the first
    PicturePtr own_;                        // renderYUVData's buffer, made on first use
    bool heldUploaded_ = false;             // the textures (or the scaler's image) hold held_ as it is now
    int texW_[3] = {0, 0, 0};               // size each texture was specified with
    int texH_[3] = {0, 0, 0};
    int32_t dataWidth_ = 0;                 // pixels of the held picture; 0 before the first
    int32_t dataHeight_ = 0;
    float fScale_ = 1.0f;                   // zoom half-extent, 0.1..1.0
    float matrixScale_ = 1.0f;              // the zoom the loaded matrix shows
    bool renderEnable_ = false;             // isRenderEnable
    bool glesSetup_ = false;                // isGLESSetup
    bool firstLoad_ = false;                // the first layout took place
    bool drawPicture_ = false;              // the next paint draws the held picture
    std::shared_ptr<const NSYUVData> record_; // or this one, when set (render())
    uint64_t picturesDrawn_ = 0;
    uint64_t picturesUploaded_ = 0;
    uint64_t picturesReplaced_ = 0;

    unsigned program_ = 0;                  // linked shader program; 0 when loading failed
    int uniformMatrix_ = -1;
    int uniformSamplers_[3] = {-1, -1, -1}; // s_texture_y, s_texture_u, s_texture_v
    unsigned textures_[3] = {0, 0, 0};      // Y, U, V; 0 until the first draw
    bool rowLength_ = false;                // the context takes GL_UNPACK_ROW_LENGTH
    bool shaderWarmed_ = false;             // this context's program has drawn once
    std::vector<uint8_t> rows_;             // a padded plane's rows gathered, without rowLength_
};
