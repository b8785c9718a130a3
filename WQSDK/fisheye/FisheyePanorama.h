// The de-warping renderer of fisheye video. It keeps the newest I420
// picture and the fisheye circle, the mesh store, 32 pane models and the two
// transitions, and a pane table saying which model draws into which
// rectangle of the drawable. Each render pass advances the models one frame,
// uploads a new picture into three luminance textures and draws every pane
// with its model's matrices through one shader program.
//
// View modes 0 to 12 (the numbers the mode buttons use): 0 circle, 1
// perspective (reached from the circle by an animated transition), 2 strip
// with two perspectives, 3 cylinder (animated from the strip), 4 and 5 the
// half unwraps, 6 two opposite strips, 7 four perspectives, 8 to 11 the
// overview with three, five, one, or two perspectives and a strip, 12 the
// strip. Mounting type 0 allows every mode, any other only 0, 1, 4 and 5.
//
// One renderer per view: each view owns its own CFisheyePanorama and makes
// its GL objects in its own context, so opening a second view leaves the
// first one's mode, panes and gestures as they were.
//
// Threads: everything is called on the main thread with the view's context
// current for Render and ReleaseGL. The frame lock guards the picture, its
// size, the fisheye parameters and the flags; the layout lock guards the
// pane table, the pane count and the mode. Render takes the layout lock
// before the frame lock and nothing takes them the other way round.
#pragma once

#include "WQSDK/fisheye/GLBackend.h"
#include "WQSDK/fisheye/PanoMeshStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <mutex>

class CModelBase;
class CTransitModelBase;
class CShaderProgram;

// One pane: the model drawn (not owned) into a rectangle of the drawable in
// fractions, origin bottom left, y up (bottom < top). The two bytes belong to
// the pane index and survive a layout switch.
struct FisheyePane {
    CModelBase *model = nullptr;
    float left = 0, top = 0, right = 0, bottom = 0;
    bool pressed = false; // a finger went down in this pane
    bool inside = false; // the last touch position lies in it
};

class CFisheyePanorama {
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kModeCount = 13;
    static constexpr int kPaneCapacity = 9;
    // The plane buffers hold the largest picture, 1920 x 1088.
    static constexpr int kMaxSamples = 1920 * 1088;
    static constexpr int kMaxSide = 10000;

    // Without a backend the renderer draws through the current Qt context.
    explicit CFisheyePanorama(std::unique_ptr<GLBackend> gl = nullptr);
    // Deletes the GL objects through the backend: destroy the renderer with
    // its view's context current (QtGLBackend does nothing without one).
    ~CFisheyePanorama();
    CFisheyePanorama(const CFisheyePanorama &) = delete;
    CFisheyePanorama &operator=(const CFisheyePanorama &) = delete;

    // Clean, Reset of every pane model, mode 0. Always true.
    bool Init();
    // Clears every model, the panes, the picture and the circle (not the
    // mounting type); every mode counts as not yet entered. GL objects stay.
    void Clean();
    bool CreateGLProgram();
    // Accepted when the mounting type allows the mode; the mode on screen
    // again changes nothing.
    void SetMode(int mode);
    // explicitRequest false: the re-evaluation after a model's own request
    // or a double tap (enlarge, restore, hand a transition over).
    void SwitchLayout(int mode, bool explicitRequest);
    // One frame of every pane's model and the automatic switches it asks.
    void StepModels();
    // Kept only when both lie in 1 to 9999.
    void SetViewSize(int width, int height);
    // The models receive the values with the next picture.
    void SetFisheyeParam(int mountType, float centerX, float centerY, float radius);
    // Ignored when a side is outside 1 to 10000, a plane is missing or the
    // picture exceeds kMaxSamples (the previous picture stays). A picture
    // without a valid circle gets the centred one of half its smaller side.
    void SetImageI420(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height);
    void Render();
    // Deletes the program, textures and buffers in the current context.
    void ReleaseGL();

    // Touch routing, in view points (origin top left, y down). A point lies
    // in a pane when left <= x < right and bottom <= y < top in fractions.
    void Touch(bool down, float x, float y);
    void HitTest(float x, float y);
    void TouchDrag(float x, float y);
    void Pinch(float step);
    void MarkMoved();
    void DoubleTap(float x, float y);

    // What is on screen, for the view and for tests.
    int Mode() const;
    int PaneCount() const;
    FisheyePane Pane(int index) const;
    int MountType() const;
    // The picture it holds (Y, U and V planes one after the other; empty
    // before the first) and the circle it draws with.
    std::vector<uint8_t> PictureI420(int &width, int &height) const;
    void Circle(float &centerX, float &centerY, float &radius) const;
    int TransitSide() const { return transitSide_; }
    CModelBase *Slot(int slot) const;
    CTransitModelBase *DiscTransit() const; // T1: circle to perspective
    CTransitModelBase *StripTransit() const; // T3: strip to cylinder
    // The index of the pane holding the point, -1 for none.
    int PaneAt(float x, float y) const;

private:
    struct NewPane {
        CModelBase *model;
        float left, bottom, right, top;
    };
    struct PaneSet {
        NewPane panes[kPaneCapacity];
        int count = 0;
    };

    void BuildLayout(int mode, bool explicitRequest, float pan, float tilt, int oldMode, PaneSet &out);
    void BuildDiscLayout(int mode, float pan, float tilt, int oldMode, PaneSet &out);
    void BuildStripLayout(float pan, float tilt, int oldMode, PaneSet &out);
    void FullLayout(int mode, float pan, float tilt, int oldMode, PaneSet &out);
    bool EnlargeTapped(int mode, PaneSet &out);
    void GiveMesh(CModelBase *model, int verticesOf, int texCoordsOf);
    void GiveMorph(CTransitModelBase *transit, int sequence, int texCoordsOf);
    // The view a transition hands over to at its end (last frame: farView,
    // frame 0: nearView), remembering the side; null while it runs.
    CModelBase *TransitEnded(CTransitModelBase *transit, CModelBase *nearView, CModelBase *farView);
    bool Inside(const FisheyePane &pane, float nx, float ny) const;
    bool PrepareTextures();
    void DefineTexture(int plane);
    bool PrepareBuffers();
    void UploadPicture();
    void FillBuffers();
    void DrawPane(CModelBase &model, int x, int y, int w, int h);
    void DrawClipPoints(const float *points, int count, GLenum mode);

    std::unique_ptr<GLBackend> gl_;
    CPanoMeshStore meshes_;
    std::array<std::unique_ptr<CModelBase>, kSlotCount> slots_;
    std::unique_ptr<CTransitModelBase> t1_, t3_;
    bool firstEntry_[kModeCount] = {};
    int transitSide_ = 1;
    bool meshesReady_ = false;

    // Layout lock.
    mutable std::mutex layoutLock_;
    FisheyePane panes_[kPaneCapacity];
    int paneCount_ = 0;
    int mode_ = -1;

    int viewWidth_ = 0, viewHeight_ = 0;
    // The mesh the buffers are filled from: the last one a layout handed out.
    const float *meshVertices_ = nullptr;
    const float *meshTexCoords_ = nullptr;
    const uint16_t *meshIndices_ = nullptr;
    int meshVertexCount_ = 0, meshIndexCount_ = 0;
    int bufferIndexCount_ = 0; // what the index buffer holds
    int bufferVertexCount_ = 0; // and the vertex buffers

    // Frame lock.
    mutable std::mutex frameLock_;
    int mountType_ = 0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    float radius_ = 0, centerX_ = 0, centerY_ = 0;
    bool newPicture_ = false;
    bool paramsChanged_ = false;
    bool meshDirty_ = false;
    std::unique_ptr<uint8_t[]> planes_[3];

    std::unique_ptr<CShaderProgram> program_;
    GLuint textures_[3] = { 0, 0, 0 };
    GLuint vertexBuffer_ = 0, texCoordBuffer_ = 0, indexBuffer_ = 0;
    int lastTouchX_ = 0, lastTouchY_ = 0;
};

// The facade the fisheye view calls, each on the view's own renderer.
bool fisheye_init(CFisheyePanorama &renderer, const char *path = nullptr);
void fisheye_clean(CFisheyePanorama &renderer);
bool fisheye_create_program(CFisheyePanorama &renderer);
void fisheye_set_mode(CFisheyePanorama &renderer, int mode);
void fisheye_set_view_size(CFisheyePanorama &renderer, int width, int height);
void fisheye_set_param(CFisheyePanorama &renderer, int mountType, float centerX, float centerY, float radius);
// One I420 picture in one block: Y, then U at width x height, V at
// width x height x 5 / 4. A block shorter than that is ignored.
void fisheye_set_image_yuv(CFisheyePanorama &renderer, const uint8_t *picture, size_t bytes, int width, int height);
void fisheye_render(CFisheyePanorama &renderer);
void fisheye_touch(CFisheyePanorama &renderer, bool down, float x, float y);
void fisheye_hit_test(CFisheyePanorama &renderer, float x, float y);
void fisheye_touch_drag(CFisheyePanorama &renderer, float x, float y);
void fisheye_pinch(CFisheyePanorama &renderer, float step);
void fisheye_mark_moved(CFisheyePanorama &renderer, float x, float y);
void fisheye_double_tap(CFisheyePanorama &renderer, float x, float y);
