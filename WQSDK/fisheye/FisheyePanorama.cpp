// The fisheye renderer: picture intake, the render pass, the view modes with
// their layouts and transitions, and the touch routing; see the header.
#include "WQSDK/fisheye/FisheyePanorama.h"

#include "WQSDK/fisheye/ExpandLnglat.h"
#include "WQSDK/fisheye/ExpandOrigin.h"
#include "WQSDK/fisheye/ExpandPerspective.h"
#include "WQSDK/fisheye/ModelBase.h"
#include "WQSDK/fisheye/QtGLBackend.h"
#include "WQSDK/fisheye/ShaderProgram.h"
#include "WQSDK/fisheye/TransitModels.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Slots are indexes into slots_, the models made once in the constructor. Which class stands
// behind a number is decided there, and LayoutOf and FullLayout refer to slots by bare number, so
// a renumbering has to change the constructor's class and border conditions and both of those
// functions together.
constexpr int kDiscSlot = 0, kPerspectiveSlot = 1, kStripSlot = 5, kCylinderSlot = 6;
constexpr int kHalfUnwrapSlots[2] = { 7, 8 };
// Single-precision layout fractions, as the rectangles were always laid out.
constexpr float kSplit = 0.4f, kThird = 0.33f, kTwoThirds = 0.66f;

// True when the angles read from pane 0 of the old mode are passed on to the models of the new
// one. For other old modes, and for -1 right after Init, the models keep the angles they already
// have.
bool CarriesAngles(int oldMode)
{
    return oldMode == 0 || oldMode == 1 || oldMode == 3 || oldMode == 6 || oldMode == 12;
}

// In these modes pane 0 is the overview and the later panes can be selected. Touch uses this to
// decide when to clear a selection, StepModels to draw the selected pane's outline on the
// overview.
bool IsOverviewMode(int mode)
{
    return mode >= 8 && mode <= 11;
}

// Modes whose panes a double tap enlarges and restores.
bool IsEnlargingMode(int mode)
{
    return mode == 2 || (mode >= 7 && mode <= 11);
}

// The view goes on where the other left it: its pan speed and its finger.
void HandOver(CModelBase *from, CModelBase *to)
{
    // Without a previous view there is nothing to take over, and a hand-over to itself would only
    // wipe the view's own tilt and zoom speeds below.
    if (!from || from == to)
        return;
    float pan, tilt, zoom;
    from->GetSpeeds(&pan, &tilt, &zoom);
    to->SetSpeeds(pan, 0, 0);
    to->SetTouching(from->IsTouching());
}

// One pane of a layout. The edges are fractions of the view with the origin at the bottom left, as
// in GL, so { 0, 0.5, 1, 1 } is the upper half. The two mesh numbers go to GiveMesh.
struct SlotPane {
    int slot;
    int vertices, texCoords; // meshes
    float left, bottom, right, top;
};

// The full layouts of the modes without a transition.
struct Layout {
    // The order is the pane index: it decides which pane counts as pane 0 in Touch, EnlargeTapped
    // and StepModels, and the last entry's mesh is the one FillBuffers uploads.
    std::initializer_list<SlotPane> panes;
    int spreadFrom; // the slot whose angles the first entry spreads, -1 none
    std::initializer_list<std::pair<int, float>> spread; // slot, pan offset
    std::initializer_list<int> outlined;
};

// The table is indexed by the mode number without a check, so mode must be 0 to 12; SwitchLayout
// refuses anything else. The empty entries for 0, 1 and 3 keep the index equal to the mode. The
// spread offsets are added to the pan of the spreadFrom slot: in mode 9, five panes 72 degrees
// apart go once round the circle.
const Layout &LayoutOf(int mode)
{
    static const Layout layouts[] = {
        {}, // 0 and 1: the disc group
        {},
        { { { 4, 2, 2, 0, 0, 1, kSplit }, { 3, 1, 1, 0.5f, kSplit, 1, 1 }, { 2, 1, 1, 0, kSplit, 0.5f, 1 } }, -1, {},
            { 2, 3 } },
        {}, // 3: the strip group
        { { { 7, 4, 4, 0, 0, 1, 1 } }, -1, {}, {} },
        { { { 8, 5, 5, 0, 0, 1, 1 } }, -1, {}, {} },
        { { { 9, 2, 2, 0, 0.5f, 1, 1 }, { 10, 2, 2, 0, 0, 1, 0.5f } }, 9, { { 10, 180.0f } }, {} },
        { { { 11, 1, 1, 0, 0.5f, 0.5f, 1 }, { 12, 1, 1, 0.5f, 0.5f, 1, 1 }, { 13, 1, 1, 0, 0, 0.5f, 0.5f },
              { 14, 1, 1, 0.5f, 0, 1, 0.5f } },
            11, { { 12, 90.0f }, { 13, 180.0f }, { 14, 270.0f } }, {} },
        { { { 15, 0, 0, 0, 0.5f, 0.5f, 1 }, { 16, 1, 1, 0.5f, 0.5f, 1, 1 }, { 17, 1, 1, 0, 0, 0.5f, 0.5f },
              { 18, 1, 1, 0.5f, 0, 1, 0.5f } },
            16, { { 17, 90.0f }, { 18, 180.0f } }, { 16, 17, 18 } },
        { { { 19, 0, 0, 0, kThird, kTwoThirds, 1 }, { 20, 1, 1, kTwoThirds, kTwoThirds, 1, 1 },
              { 21, 1, 1, kTwoThirds, kThird, 1, kTwoThirds }, { 22, 1, 1, kTwoThirds, 0, 1, kThird },
              { 23, 1, 1, kThird, 0, kTwoThirds, kThird }, { 24, 1, 1, 0, 0, kThird, kThird } },
            20, { { 21, 72.0f }, { 22, 144.0f }, { 23, 216.0f }, { 24, 288.0f } }, { 20, 21, 22, 23, 24 } },
        { { { 25, 0, 0, 0, 0.5f, 1, 1 }, { 26, 1, 1, 0, 0, 1, 0.5f } }, -1, {}, { 26 } },
        { { { 27, 0, 0, 0, kThird, kTwoThirds, 1 }, { 28, 1, 1, kTwoThirds, kTwoThirds, 1, 1 },
              { 29, 1, 1, kTwoThirds, kThird, 1, kTwoThirds }, { 30, 2, 2, 0, 0, 1, kThird } },
            28, { { 29, 180.0f } }, { 28, 29 } },
        { { { 31, 2, 2, 0, 0, 1, 1 } }, -1, {}, {} },
    };
    return layouts[mode];
}

} // namespace

// A null backend is replaced by the Qt one. The program is built from *gl_, so gl_ has to be
// declared before program_ in the class, because members are initialised in declaration order.
CFisheyePanorama::CFisheyePanorama(std::unique_ptr<GLBackend> gl)
    : gl_(gl ? std::move(gl) : std::make_unique<QtGLBackend>())
    , program_(std::make_unique<CShaderProgram>(*gl_))
{
    // Slots not named in the chain fall through to the perspective view: 1 to 3, 11 to 14, 16 to
    // 18, 20 to 24, 26, 28 and 29. A new slot with another projection needs its own branch before
    // the final else.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::unique_ptr<CModelBase> &m = slots_[size_t(slot)];
        if (slot == kDiscSlot)
            m = std::make_unique<CExpandOrigin>();
        else if (slot == 4 || slot == 30)
            m = std::make_unique<CExpandLnglat360B>();
        else if (slot == kStripSlot || slot == 9 || slot == 10 || slot == 31)
            m = std::make_unique<CExpandLnglat360>();
        else if (slot == kCylinderSlot)
            m = std::make_unique<CExpandLnglatCylinder>();
        else if (slot == kHalfUnwrapSlots[0])
            m = std::make_unique<CExpandLnglatHori>();
        else if (slot == kHalfUnwrapSlots[1])
            m = std::make_unique<CExpandLnglatVert>();
        else if (slot == 15 || slot == 19 || slot == 25 || slot == 27)
            m = std::make_unique<CExpandOrigin2>();
        else
            m = std::make_unique<ExpandPerspective>();
        // The panes of the split layouts are framed, except the overviews
        // and mode 2's strip.
        const bool border = (slot >= 2 && slot <= 3) || (slot >= 9 && slot <= 14) || (slot >= 16 && slot <= 18)
            || (slot >= 20 && slot <= 24) || slot == 26 || (slot >= 28 && slot <= 30);
        m->SetDrawBorder(border);
    }
    t1_ = std::make_unique<CTransitOrigin2Pers>();
    t3_ = std::make_unique<CTransitLnglat2Cylinder>();
    // The planes are allocated once at the largest size and reused for each picture. Chroma is
    // halved in both directions, so U and V take a quarter of the luma samples each; SetImageI420
    // drops pictures above kMaxSamples before copying.
    planes_[0] = std::make_unique<uint8_t[]>(size_t(kMaxSamples));
    planes_[1] = std::make_unique<uint8_t[]>(size_t(kMaxSamples / 4));
    planes_[2] = std::make_unique<uint8_t[]>(size_t(kMaxSamples / 4));
    // Clean goes through the slots and both transition models, so it has to come after all of them
    // are made.
    Clean();
    // If the build cannot be started the object still exists, but Render returns at once and draws
    // nothing.
    meshesReady_ = meshes_.StartBuild();
    platform::log::debug("fisheye", "CFisheyePanorama  Instruction");
}

CFisheyePanorama::~CFisheyePanorama()
{
    ReleaseGL();
    platform::log::debug("fisheye", "CFisheyePanorama  Destruction");
}

// Must run with the GL context current that owns these names. Zeroing the names makes the next
// Render create textures and buffers again and fill them from planes_ and the current mesh, so the
// renderer can go on in a new context without a new picture or layout.
void CFisheyePanorama::ReleaseGL()
{
    for (GLuint &t : textures_) {
        if (t != 0)
            gl_->deleteTexture(t);
        t = 0;
    }
    for (GLuint *b : { &vertexBuffer_, &texCoordBuffer_, &indexBuffer_ }) {
        if (*b != 0)
            gl_->deleteBuffer(*b);
        *b = 0;
    }
    program_ = std::make_unique<CShaderProgram>(*gl_); // the old one deletes its program
}

// Returns to the state without picture, panes and view size; mode_ and the mount type stay as they
// are. Afterwards Render draws nothing until SetViewSize is called and a layout has handed out a
// mesh, and since the circle is 0, the next picture gets a default one unless SetFisheyeParam
// comes first.
void CFisheyePanorama::Clean()
{
    for (auto &m : slots_)
        m->ClearState();
    t1_->ClearState();
    t3_->ClearState();
    // Each mode opens once more with its starting angles or its opening view.
    std::fill(std::begin(firstEntry_), std::end(firstEntry_), true);
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        std::fill(std::begin(panes_), std::end(panes_), FisheyePane {});
        paneCount_ = 0;
        // With null mesh pointers PrepareBuffers refuses to work, so no buffer is filled until
        // GiveMesh has run again.
        meshVertices_ = meshTexCoords_ = nullptr;
        meshIndices_ = nullptr;
        meshVertexCount_ = meshIndexCount_ = 0;
    }
    transitSide_ = 1;
    viewWidth_ = viewHeight_ = 0;
    lastTouchX_ = lastTouchY_ = 0;
    std::lock_guard<std::mutex> frame(frameLock_);
    pictureWidth_ = pictureHeight_ = 0;
    radius_ = centerX_ = centerY_ = 0;
    newPicture_ = false;
    platform::log::debug("fisheye", "CFisheyePanorama  Clean");
}

// Because this begins with Clean, a view size or circle set earlier is lost; set both after Init.
bool CFisheyePanorama::Init()
{
    Clean();
    for (auto &m : slots_)
        m->Reset();
    {
        // The layout below hands out mesh 0 as the current mesh.
        std::lock_guard<std::mutex> layout(layoutLock_);
        // SwitchLayout ignores an explicit request for the current mode. Without -1 a renderer
        // that was already in mode 0 would be left without panes.
        mode_ = -1;
        std::fill(std::begin(panes_), std::end(panes_), FisheyePane {});
        paneCount_ = 0;
    }
    // Called after the block above has released layoutLock_, since SwitchLayout takes that lock
    // itself and std::mutex is not recursive.
    SwitchLayout(0, true);
    platform::log::debug("fisheye", "CFisheyePanorama  Init");
    return true;
}

bool CFisheyePanorama::CreateGLProgram()
{
    platform::log::debug("fisheye", "createGLProgram");
    // Render builds from the same two sources before drawing, so calling this beforehand is
    // optional.
    return program_->Build(kFisheyeVertexShader, kFisheyeFragmentShader);
}

void CFisheyePanorama::SetViewSize(int width, int height)
{
    // A size outside 1 to 9999 is ignored and the previous one stays in force.
    if (width < 1 || width > 9999 || height < 1 || height > 9999)
        return;
    viewWidth_ = width;
    viewHeight_ = height;
}

void CFisheyePanorama::SetFisheyeParam(int mountType, float centerX, float centerY, float radius)
{
    std::lock_guard<std::mutex> frame(frameLock_);
    // The new values are only stored here. The models receive them in SetImageI420, which knows
    // the picture size that goes with them, so a change takes effect with the next accepted
    // picture.
    if (mountType != mountType_ || centerX != centerX_ || centerY != centerY_ || radius != radius_)
        meshDirty_ = true;
    mountType_ = mountType;
    centerX_ = centerX;
    centerY_ = centerY;
    radius_ = radius;
    paramsChanged_ = true;
}

void CFisheyePanorama::SetImageI420(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height)
{
    std::lock_guard<std::mutex> frame(frameLock_);
    // A missing plane or a side out of range also cancels a picture still waiting for upload; the
    // textures keep what they show.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || !y || !u || !v) {
        newPicture_ = false;
        return;
    }
    const int samples = width * height;
    // A picture too large for the planes is dropped before it can change the
    // circle: a default made from its size would misplace the pictures after.
    if (samples > kMaxSamples)
        return;
    newPicture_ = true;
    // The negated test also catches NaN. One unusable value replaces all three, so the circle is
    // never half given and half guessed: a 640 x 480 picture gets radius 240 and centre (320,
    // 240). A centre coordinate of exactly 0 counts as not set.
    for (float value : { radius_, centerX_, centerY_ })
        if (!(value > 0.0f && value <= 100000.0f)) {
            radius_ = float(std::min(width, height)) * 0.5f;
            centerX_ = float(width) * 0.5f;
            centerY_ = float(height) * 0.5f;
            meshDirty_ = paramsChanged_ = true;
            break;
        }
    // The models get the picture size together with the circle, so a new size has to be passed on
    // even if the circle stays the same.
    if (width != pictureWidth_ || height != pictureHeight_)
        meshDirty_ = paramsChanged_ = true;
    pictureWidth_ = width;
    pictureHeight_ = height;
    // The picture is copied under frameLock_, so the caller may reuse its buffers after the return
    // and Render cannot upload a half-written one.
    std::memcpy(planes_[0].get(), y, size_t(samples));
    std::memcpy(planes_[1].get(), u, size_t(samples / 4));
    std::memcpy(planes_[2].get(), v, size_t(samples / 4));
    if (paramsChanged_) {
        paramsChanged_ = false;
        // All models are told, not just those on screen, because a later layout may show any slot
        // without passing the circle again.
        for (auto &m : slots_)
            m->SetFisheyeParam(mountType_, width, height, radius_, centerX_, centerY_);
        t1_->SetFisheyeParam(mountType_, width, height, radius_, centerX_, centerY_);
        t3_->SetFisheyeParam(mountType_, width, height, radius_, centerX_, centerY_);
    }
}

// ---------------------------------------------------------------- layouts

void CFisheyePanorama::SetMode(int mode)
{
    int mountType;
    {
        std::lock_guard<std::mutex> frame(frameLock_);
        mountType = mountType_;
    }
    // Mount type 0 has all thirteen modes, the other types only 0, 1, 4 and 5. A mode that is not
    // allowed is ignored and the current one stays. frameLock_ is already released here, because
    // SwitchLayout takes it again inside layoutLock_.
    const bool allowed = mountType == 0 ? (mode >= 0 && mode <= 12) : (mode == 0 || mode == 1 || mode == 4 || mode == 5);
    if (allowed)
        SwitchLayout(mode, true);
}

// Hands a mesh to the model and also makes it the current mesh, which PrepareBuffers and
// FillBuffers upload. With several calls in one layout the last one wins. That works because
// DrawPane writes each model's own vertices and texture coordinates over the shared buffers; the
// indices are not rewritten, so the panes of one layout must share an index list.
void CFisheyePanorama::GiveMesh(CModelBase *model, int verticesOf, int texCoordsOf)
{
    const float *v = nullptr, *t = nullptr;
    int n = 0, tn = 0;
    meshes_.GetMeshVertices(verticesOf, &v, &n);
    meshes_.GetMeshTexCoords(texCoordsOf, &t, &tn);
    // Meshes 4 and 5 bring their own triangles; the others are drawn with the indices of mesh 0.
    const int indicesOf = (verticesOf == 4 || verticesOf == 5) ? verticesOf : 0;
    const uint16_t *idx = nullptr;
    int ic = 0;
    meshes_.GetMeshIndices(indicesOf, &idx, &ic);
    model->SetMesh(v, t, n, ic);
    meshVertices_ = v;
    meshTexCoords_ = t;
    meshVertexCount_ = n;
    meshIndices_ = idx;
    meshIndexCount_ = ic;
}

// Unlike GiveMesh this leaves the current mesh alone, so the layout has to call GiveMesh as well.
// The transition model is given the index count of mesh 0 only, since it is drawn through the
// shared index buffer that GiveMesh chose.
void CFisheyePanorama::GiveMorph(CTransitModelBase *transit, int sequence, int texCoordsOf)
{
    const float *morph = nullptr, *tex = nullptr;
    const uint16_t *idx = nullptr;
    int perFrame = 0, frames = 0, n = 0, ic = 0;
    meshes_.GetMorph(sequence, &morph, &perFrame, &frames);
    meshes_.GetMeshTexCoords(texCoordsOf, &tex, &n);
    meshes_.GetMeshIndices(0, &idx, &ic);
    transit->SetMorphSequence(morph, tex, perFrame, ic, frames);
}

// Tells where a transition has arrived. State 6 means the far view (perspective or cylinder),
// state 7 the near one (disc or strip); otherwise the result is null and the caller keeps the
// transition on screen. transitSide_ remembers the end reached, for a later return from another
// mode.
CModelBase *CFisheyePanorama::TransitEnded(CTransitModelBase *transit, CModelBase *nearView, CModelBase *farView)
{
    CModelBase *to = nullptr;
    if (transit->GetState() == 6) {
        transitSide_ = 1;
        to = farView;
    } else if (transit->GetState() == 7) {
        transitSide_ = 0;
        to = nearView;
    }
    if (to)
        HandOver(transit, to);
    return to;
}

// The one place that changes panes_ and mode_ after Init. An explicit request comes from SetMode
// or Init. StepModels and DoubleTap pass false and usually name the mode already running, to move
// a transition on or to enlarge and restore a pane.
void CFisheyePanorama::SwitchLayout(int mode, bool explicitRequest)
{
    if (mode < 0 || mode > 12)
        return;
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        // Repeating the current mode would otherwise undo an enlarged pane or disturb a running
        // transition.
        if (explicitRequest && mode == mode_)
            return;
        // Read before the layout is built, while pane 0 is still the old view; without a pane both
        // stay 0.
        float pan = 0, tilt = 0;
        if (paneCount_ >= 1 && panes_[0].model)
            panes_[0].model->GetViewAngles(&pan, &tilt);
        const int oldMode = mode_, oldCount = paneCount_;
        // The new panes are collected apart because the build functions still look at panes_ and
        // paneCount_ to see what is on screen.
        PaneSet next;
        BuildLayout(mode, explicitRequest, pan, tilt, oldMode, next);
        // All old models are deactivated before the new ones are activated below. A model that is
        // in both sets, such as a pane being enlarged, must end up active, which the reverse order
        // would break.
        for (int i = 0; i < oldCount; ++i)
            if (panes_[i].model)
                panes_[i].model->Deactivate();
        // The pressed and inside flags are not reset. A finger held down while a transition gives
        // way to its final view therefore goes on dragging pane 0.
        for (int i = 0; i < next.count; ++i) {
            const NewPane &s = next.panes[i];
            panes_[i].model = s.model;
            panes_[i].left = s.left;
            panes_[i].bottom = s.bottom;
            panes_[i].right = s.right;
            panes_[i].top = s.top;
        }
        paneCount_ = next.count;
        mode_ = mode;
        for (int i = 0; i < next.count; ++i)
            next.panes[i].model->Activate();
        // Where both locks are held, layoutLock_ is taken first, here as in Render. The opposite
        // order elsewhere could deadlock.
        std::lock_guard<std::mutex> frame(frameLock_);
        meshDirty_ = true;
    }
}

// A double tap first tries to enlarge. If that fails, because one pane is already enlarged or the
// tapped pane cannot be, the full layout is built again, which is how an enlarged pane is
// restored.
void CFisheyePanorama::BuildLayout(
    int mode, bool explicitRequest, float pan, float tilt, int oldMode, PaneSet &out)
{
    if (mode == 0 || mode == 1)
        BuildDiscLayout(mode, pan, tilt, oldMode, out);
    else if (mode == 3)
        BuildStripLayout(pan, tilt, oldMode, out);
    else if (IsEnlargingMode(mode) && !explicitRequest && EnlargeTapped(mode, out))
        return;
    else
        FullLayout(mode, pan, tilt, oldMode, out);
}

// Reduces the layout to the double-tapped pane. In mode 7 a tap on one of four panes leaves that
// one at full size; at the next tap paneCount_ is 1, the result is false and BuildLayout brings
// back all four. No mesh is handed out, since the full layout already gave the model its own.
bool CFisheyePanorama::EnlargeTapped(int mode, PaneSet &out)
{
    // The enlarged state has one pane; mode 11's restore also from two.
    if (paneCount_ <= (mode == 11 ? 2 : 1))
        return false;
    // Pane 0 is excluded except in mode 7, where all panes are equal. Mode 11 also excludes its
    // last pane, the strip: of its four panes only 1 and 2 can be enlarged.
    const int first = mode == 7 ? 0 : 1;
    const int last = mode == 11 ? paneCount_ - 2 : paneCount_ - 1;
    for (int i = first; i <= last; ++i) {
        CModelBase *m = panes_[i].model;
        if (m && m->IsDoubleTapped()) {
            out.panes[0] = { m, 0, 0, 1, 1 };
            out.count = 1;
            // The outline is switched on again by the outlined list when FullLayout restores the
            // panes.
            if (mode != 7)
                m->SetOutlineEnabled(false);
            return true;
        }
    }
    return false;
}

// Builds a table layout: meshes and panes first, then the angles, then the outlines. Angles are
// spread only at a mode's first entry after Clean, apart from modes 6 and 12, which also follow
// the previous view later on.
void CFisheyePanorama::FullLayout(int mode, float pan, float tilt, int oldMode, PaneSet &out)
{
    const Layout &layout = LayoutOf(mode);
    auto slot = [this](int i) { return slots_[size_t(i)].get(); };
    for (const SlotPane &p : layout.panes) {
        GiveMesh(slot(p.slot), p.vertices, p.texCoords);
        out.panes[out.count++] = { slot(p.slot), p.left, p.bottom, p.right, p.top };
    }
    if (mode == 6) {
        // The pair of opposite strips follows the view it came from only
        // from the circle, perspective and strip modes.
        if (oldMode >= 0 && oldMode <= 3)
            slot(9)->SetViewAngles(pan, tilt);
        else
            slot(9)->GetViewAngles(&pan, &tilt);
        // Set at each entry, so the lower strip starts opposite the upper one even if they were
        // turned apart before: pan 30 above gives 210 below.
        slot(10)->SetViewAngles(pan + 180.0f, tilt);
    }
    if (mode == 12) {
        firstEntry_[3] = false; // the cylinder no longer opens by itself
        if (CarriesAngles(oldMode))
            slot(31)->SetViewAngles(pan, tilt);
    }
    // Later entries and restored layouts skip this, so the panes keep the directions the user
    // turned them to. In mode 9 a pan of 10 in slot 20 puts slots 21 to 24 at 82, 154, 226 and
    // 298.
    if (mode != 4 && mode != 5 && firstEntry_[mode]) {
        firstEntry_[mode] = false;
        // The strip and slot 2 take the direction of the previous view, slot 3 the opposite one.
        if (mode == 2) {
            slot(2)->SetViewAngles(pan, tilt);
            slot(3)->SetViewAngles(pan + 180.0f, tilt);
            slot(4)->SetViewAngles(pan, tilt);
        } else if (layout.spreadFrom >= 0) {
            float a, b;
            slot(layout.spreadFrom)->GetViewAngles(&a, &b);
            for (const auto &[s, offset] : layout.spread)
                slot(s)->SetViewAngles(a + offset, b);
        }
    }
    for (int s : layout.outlined)
        slot(s)->SetOutlineEnabled(true);
}

// Chooses what the single pane of modes 0 and 1 shows: the disc, the perspective view or the
// transition t1 between them, judged by the model now on screen. StartTransit's first argument is
// true on the way from the disc and false on the way back; the second is false only where t1 is
// already running and is turned round.
void CFisheyePanorama::BuildDiscLayout(int mode, float pan, float tilt, int oldMode, PaneSet &out)
{
    CModelBase *disc = slots_[kDiscSlot].get(), *pers = slots_[kPerspectiveSlot].get();
    CTransitModelBase *t1 = t1_.get();
    CModelBase *m = paneCount_ >= 1 ? panes_[0].model : nullptr;
    CModelBase *show = nullptr;
    // Modes 0 and 1 share mode 1's first-entry flag.
    bool &first = firstEntry_[1];
    if (mode == 0) {
        // The morph is not given here: t1 can be shown in mode 0 only after mode 1 had t1 or the
        // perspective view on screen, and mode 1 gives it below.
        GiveMesh(disc, 0, 0);
        if (first) {
            first = false;
            show = disc;
        } else if (m == pers) {
            t1->StartTransit(false, true);
            HandOver(m, t1);
            show = t1;
        } else if (m == t1) {
            // If t1 has arrived, its end view is shown; if it is still under way, it is sent
            // towards the disc instead of being cut off.
            show = TransitEnded(t1, disc, pers);
            if (!show) {
                t1->StartTransit(false, false);
                show = t1;
            }
        } else {
            HandOver(m, disc);
            show = disc;
        }
        // The transition gets the same angles as the disc, so that the picture does not jump when
        // one replaces the other.
        if (CarriesAngles(oldMode))
            for (CModelBase *x : { disc, static_cast<CModelBase *>(t1) })
                x->SetViewAngles(pan, tilt);
    } else {
        GiveMorph(t1, 0, 0);
        GiveMesh(pers, 1, 0);
        if (first) {
            t1->StartTransit(true, true);
            first = false;
            show = t1;
        } else if (m == disc) {
            t1->StartTransit(true, true);
            HandOver(m, t1);
            show = t1;
        } else if (m == pers) {
            // State 8 of the perspective view starts the way back while mode_ is still 1. When t1
            // then reaches state 7, StepModels asks for mode 0, and TransitEnded puts the disc on
            // screen.
            if (pers->GetState() == 8) {
                t1->StartTransit(false, true);
                HandOver(m, t1);
                show = t1;
            } else {
                show = pers;
            }
        } else if (m == t1) {
            show = TransitEnded(t1, disc, pers);
            if (!show)
                show = t1;
        } else if (transitSide_ == 0) {
            // The view comes from another group of modes. transitSide_ decides whether the opening
            // from the disc is played or the perspective view appears at once; the strip group
            // writes the same variable, so its last position counts too.
            t1->StartTransit(true, true);
            HandOver(m, t1);
            show = t1;
        } else {
            HandOver(m, pers);
            show = pers;
        }
        if (CarriesAngles(oldMode))
            for (CModelBase *x : { disc, pers, static_cast<CModelBase *>(t1) })
                x->SetViewAngles(pan, tilt);
    }
    out.panes[0] = { show, 0, 0, 1, 1 };
    out.count = 1;
}

// Chooses between strip, cylinder and the transition t3, much like BuildDiscLayout, but mode_
// stays 3 throughout. The strip is the near side (0), the cylinder the far side (1).
void CFisheyePanorama::BuildStripLayout(float pan, float tilt, int oldMode, PaneSet &out)
{
    CModelBase *strip = slots_[kStripSlot].get(), *cylinder = slots_[kCylinderSlot].get();
    CTransitModelBase *t3 = t3_.get();
    CModelBase *m = paneCount_ >= 1 ? panes_[0].model : nullptr;
    GiveMorph(t3, 5, 2);
    GiveMesh(strip, 2, 2);
    GiveMesh(cylinder, 3, 2);
    CModelBase *show = nullptr;
    // The mode opens with the cylinder, unless mode 12 was entered before and has cleared the
    // flag.
    if (firstEntry_[3]) {
        firstEntry_[3] = false;
        transitSide_ = 1;
        show = cylinder;
    } else if (m == strip || m == cylinder) {
        const bool fromStrip = m == strip;
        transitSide_ = fromStrip ? 0 : 1;
        // State 8 starts the transition to the other view. transitSide_ already names the target:
        // from the strip it goes from 0 to 1, and TransitEnded confirms the 1 at state 6. In any
        // other state the view simply stays.
        if (m->GetState() == 8) {
            t3->StartTransit(fromStrip, true);
            transitSide_ = fromStrip ? 1 : 0;
            HandOver(m, t3);
            show = t3;
        } else {
            show = m;
        }
    } else if (m == t3) {
        show = TransitEnded(t3, strip, cylinder);
        if (!show)
            show = t3;
    } else {
        // On return from another mode the side last shown comes back, without a transition.
        show = transitSide_ == 0 ? strip : cylinder;
        HandOver(m, show);
    }
    if (CarriesAngles(oldMode))
        for (CModelBase *x : { cylinder, strip, static_cast<CModelBase *>(t3) })
            x->SetViewAngles(pan, tilt);
    out.panes[0] = { show, 0, 0, 1, 1 };
    out.count = 1;
}

// Advances the visible models by one frame and reacts to the states they reach. The pointers are
// copied under the lock and used after it, because SwitchLayout locks for itself; they stay valid
// since the models live as long as the renderer.
void CFisheyePanorama::StepModels()
{
    CModelBase *models[kPaneCapacity] = {};
    int count, mode;
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        count = paneCount_;
        mode = mode_;
        for (int i = 0; i < count; ++i)
            models[i] = panes_[i].model;
    }
    for (int i = 0; i < count; ++i)
        if (models[i])
            models[i]->Step();
    if (count < 1 || !models[0])
        return;
    const int state = models[0]->GetState();
    // States 6 and 8 lead to mode 1 and state 7 to mode 0. For t1 this means arrival at the
    // perspective view or the disc; for the disc or perspective view itself, state 8 starts t1
    // through BuildDiscLayout.
    if (mode == 0 || mode == 1) {
        if (state == 6 || state == 8)
            SwitchLayout(1, false);
        else if (state == 7)
            SwitchLayout(0, false);
    } else if (mode == 3) {
        // The same request serves all three states; BuildStripLayout tells a finished transition
        // from one to be started by the model on screen.
        if (state == 6 || state == 7 || state == 8)
            SwitchLayout(3, false);
    } else if (IsOverviewMode(mode) && count >= 2) {
        // With a single enlarged pane the count is 1 and there is no overview to mark. If several
        // panes were selected, the first one would count.
        CModelBase *overview = models[0];
        CModelBase *selected = nullptr;
        for (int i = 1; i < count && !selected; ++i)
            if (models[i] && models[i]->IsSelected())
                selected = models[i];
        if (!selected) {
            overview->UpdateMarker(false, nullptr, 0);
            return;
        }
        const float *points = nullptr;
        int32_t n = 0;
        selected->GetOutline(&points, &n);
        overview->UpdateMarker(true, points, n);
        // While the finger is on the overview, the selected pane is steered by the overview's
        // angles.
        if (overview->IsTouching()) {
            float pan, tilt;
            overview->GetViewAngles(&pan, &tilt);
            selected->SetFollowAngles(true, pan, tilt);
        }
    }
}

// ---------------------------------------------------------------- drawing

bool CFisheyePanorama::PrepareTextures()
{
    // Called with frameLock_ held. A name that GL no longer knows, as after a lost context, is
    // replaced and filled from planes_, so the last picture returns without being sent again.
    for (int i = 0; i < 3; ++i) {
        if (!planes_[i])
            return false;
        if (textures_[i] != 0 && gl_->isTexture(textures_[i]))
            continue;
        textures_[i] = gl_->genTexture();
        if (textures_[i] == 0)
            return false;
        DefineTexture(i);
    }
    return true;
}

void CFisheyePanorama::DefineTexture(int plane)
{
    // Linear filtering without mipmaps and clamping to the edge are also what GL ES 2 requires for
    // textures whose sides are not powers of two.
    gl_->bindTexture(textures_[plane]);
    gl_->texParameteri(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->texParameteri(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->texParameteri(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->texParameteri(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The chroma planes have half the sides: 640 x 480 luma goes with 320 x 240 for U and V. The
    // texture is defined anew each time, so a change of picture size needs no extra step.
    const int w = plane == 0 ? pictureWidth_ : pictureWidth_ / 2;
    const int h = plane == 0 ? pictureHeight_ : pictureHeight_ / 2;
    gl_->texImageLuminance(w, h, planes_[plane].get());
}

void CFisheyePanorama::UploadPicture()
{
    for (int i = 0; i < 3; ++i)
        if (gl_->isTexture(textures_[i]))
            DefineTexture(i);
}

// False until a layout has handed out a mesh, and Render then draws nothing. If one buffer had to
// be made, all three are filled, so that their contents belong to the same mesh.
bool CFisheyePanorama::PrepareBuffers()
{
    if (!meshVertices_ || !meshTexCoords_ || !meshIndices_ || meshVertexCount_ <= 0 || meshIndexCount_ == 0)
        return false;
    struct {
        GLuint *name;
        GLenum target;
    } const buffers[] = { { &vertexBuffer_, GL_ARRAY_BUFFER }, { &texCoordBuffer_, GL_ARRAY_BUFFER },
        { &indexBuffer_, GL_ELEMENT_ARRAY_BUFFER } };
    bool made = false;
    for (const auto &b : buffers) {
        if (*b.name != 0 && gl_->isBuffer(*b.name))
            continue;
        *b.name = gl_->genBuffer();
        if (*b.name == 0)
            return false;
        made = true;
    }
    if (made)
        FillBuffers();
    return true;
}

void CFisheyePanorama::FillBuffers()
{
    // A generated name becomes a buffer at its first binding, so a name
    // counts here, not glIsBuffer.
    if (vertexBuffer_ != 0) {
        gl_->bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        // Three floats per vertex make 12 bytes, two per texture coordinate 8, one 16-bit index 2:
        // 100 vertices take 1200 and 800 bytes. The first two buffers are dynamic because DrawPane
        // rewrites them for each pane.
        gl_->bufferData(GL_ARRAY_BUFFER, GLsizeiptr(meshVertexCount_) * 12, meshVertices_, GL_DYNAMIC_DRAW);
    }
    if (texCoordBuffer_ != 0) {
        gl_->bindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
        gl_->bufferData(GL_ARRAY_BUFFER, GLsizeiptr(meshVertexCount_) * 8, meshTexCoords_, GL_DYNAMIC_DRAW);
    }
    if (indexBuffer_ != 0) {
        gl_->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        gl_->bufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(meshIndexCount_) * 2, meshIndices_, GL_STATIC_DRAW);
        bufferIndexCount_ = meshIndexCount_;
    }
    // DrawPane compares with these counts, not with the current mesh, as they describe what the
    // buffers really have room for.
    bufferVertexCount_ = meshVertexCount_;
}

void CFisheyePanorama::Render()
{
    if (!meshesReady_ || viewWidth_ <= 0 || viewHeight_ <= 0)
        return;
    if (!program_->Build(kFisheyeVertexShader, kFisheyeFragmentShader))
        return;
    // Must run before layoutLock_ is taken, as it may switch the layout, which locks and marks the
    // mesh dirty for the refill below.
    StepModels();
    // Held to the end of the drawing, so touches and mode changes wait for the frame. frameLock_
    // covers just the uploads, and a new picture can arrive while the panes are drawn.
    std::lock_guard<std::mutex> layout(layoutLock_);
    {
        std::lock_guard<std::mutex> frame(frameLock_);
        if (!PrepareTextures() || !PrepareBuffers())
            return;
        if (newPicture_) {
            UploadPicture();
            newPicture_ = false;
        }
        // After a layout change the buffers may be too small or hold other indices, so they are
        // refilled before a pane is drawn.
        if (meshDirty_) {
            FillBuffers();
            meshDirty_ = false;
        }
    }
    gl_->viewport(0, 0, viewWidth_, viewHeight_);
    gl_->clearColor(0, 0, 0, 1);
    gl_->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < paneCount_; ++i) {
        const FisheyePane &p = panes_[i];
        if (!p.model)
            continue;
        // Each edge is truncated by itself and the size is the difference, so neighbours share
        // their edge without a gap. In a view 1001 wide, an edge at 0.66 falls on 660: the left
        // pane is 660 wide, the right one 341.
        const int x = int(p.left * float(viewWidth_));
        const int y = int(p.bottom * float(viewHeight_));
        const int w = int(p.right * float(viewWidth_)) - x;
        const int h = int(p.top * float(viewHeight_)) - y;
        DrawPane(*p.model, x, y, w, h);
    }
}

// The points are read from client memory, three floats each. Buffer 0 must be bound to
// GL_ARRAY_BUFFER first, or GL would take the pointer as an offset into the bound buffer.
void CFisheyePanorama::DrawClipPoints(const float *points, int count, GLenum mode)
{
    program_->SetAttribArray("a_position", 3, GL_FLOAT, false, 0, points);
    gl_->drawArrays(mode, 0, count);
}

void CFisheyePanorama::DrawPane(CModelBase &model, int x, int y, int w, int h)
{
    if (!model.PrepareDraw(w, h))
        return;
    for (GLuint t : textures_)
        if (!gl_->isTexture(t))
            return;
    for (GLuint b : { vertexBuffer_, texCoordBuffer_, indexBuffer_ })
        if (!gl_->isBuffer(b))
            return;
    // A pane's own arrays go into the shared buffers, which hold one mesh.
    if (!model.m_vertices || !model.m_texCoords || model.m_vertexCount > bufferVertexCount_)
        return;
    CShaderProgram &program = *program_;
    gl_->viewport(x, y, w, h);
    program.Use();
    // Uniforms keep their values between draws, and the border or marker of the pane drawn before
    // leaves both switches at 1.
    program.SetInt("u_bDrawBoundv", 0);
    program.SetInt("u_bDrawBoundf", 0);
    program.SetMatrix4("u_mProject", model.m_projMatrix.data(), false);
    program.SetMatrix4("u_mModel", model.m_modelViewMatrix.data(), false);
    program.SetMatrix4("u_mTex", model.m_texMatrix.data(), false);
    program.SetTexture("s_textureY", 0, textures_[0]);
    program.SetTexture("s_textureU", 1, textures_[1]);
    program.SetTexture("s_textureV", 2, textures_[2]);
    // The null pointer given to SetAttribArray means offset 0 in the buffer bound at that moment,
    // so each buffer must be bound directly before its attribute is set.
    gl_->bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl_->bufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(model.m_vertexCount) * 12, model.m_vertices);
    program.SetAttribArray("a_position", 3, GL_FLOAT, false, 0, nullptr);
    gl_->bindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
    gl_->bufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(model.m_vertexCount) * 8, model.m_texCoords);
    program.SetAttribArray("a_texCoord", 2, GL_FLOAT, false, 0, nullptr);
    gl_->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // The smaller count keeps the draw from reading past the end of the index buffer.
    gl_->drawElements(GL_TRIANGLES, std::min(model.m_indexCount, bufferIndexCount_), GL_UNSIGNED_SHORT, nullptr);
    // The border and marker use positions alone; an enabled texture coordinate array would still
    // refer to the mesh.
    program.DisableAttribArray("a_position");
    program.DisableAttribArray("a_texCoord");

    if (model.m_drawBorder) {
        // The fifth point repeats the first and closes the line strip.
        static const float frame[] = { -0.998f, -0.99999f, -1, -0.998f, 0.999f, -1, 1.0f, 0.998f, -1, 0.99999f,
            -0.99999f, -1, -0.998f, -0.99999f, -1 };
        const float plain[4] = { 0, 0.3f, 0.3f, 1 }, selected[4] = { 0, 0.7f, 1, 1 };
        gl_->bindBuffer(GL_ARRAY_BUFFER, 0);
        program.SetInt("u_bDrawBoundv", 1);
        program.SetInt("u_bDrawBoundf", 1);
        program.SetVec4("u_bBoudClr", 1, model.m_selected ? selected : plain);
        DrawClipPoints(frame, 5, GL_LINE_STRIP);
        program.DisableAttribArray("a_position");
    }
    if (model.m_markerShown && model.m_markerVertices[0] && model.m_markerCount >= 1) {
        const float colour[4] = { 0, 1, 1, 0.3f };
        gl_->bindBuffer(GL_ARRAY_BUFFER, 0);
        program.SetInt("u_bDrawBoundv", 1);
        program.SetInt("u_bDrawBoundf", 1);
        program.SetVec4("u_bBoudClr", 1, colour);
        // At most two marker pieces are drawn. An empty one is skipped without stopping the other.
        for (int k = 0; k < std::min(model.m_markerCount, 2); ++k) {
            const float *points = model.m_markerVertices[k];
            const int n = model.m_markerVertexCount[k];
            if (!points || n < 1)
                continue;
            // Point 0 is the hub of the fan, so the outline starts three floats later and has n -
            // 1 points. Blending is on for the translucent fill alone.
            DrawClipPoints(points + 3, n - 1, GL_LINE_STRIP);
            gl_->enable(GL_BLEND);
            gl_->blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            DrawClipPoints(points, n, GL_TRIANGLE_FAN);
            gl_->disable(GL_BLEND);
        }
        program.DisableAttribArray("a_position");
    }
}

// ---------------------------------------------------------------- touches

bool CFisheyePanorama::Inside(const FisheyePane &pane, float nx, float ny) const
{
    // Left and bottom edges belong to a pane, right and top ones do not, so a point on a shared
    // edge hits a single pane: nx = 0.5 in mode 7 is in the right half.
    return pane.left <= nx && nx < pane.right && pane.bottom <= ny && ny < pane.top;
}

void CFisheyePanorama::Touch(bool down, float x, float y)
{
    if (viewWidth_ < 1 || viewHeight_ < 1)
        return;
    if (down) {
        lastTouchX_ = int(x);
        lastTouchY_ = int(y);
    }
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        // Touches count y downwards from the top, panes upwards from the bottom: y = 200 in a view
        // 800 high gives ny = 0.75.
        const float nx = x / float(viewWidth_), ny = 1.0f - y / float(viewHeight_);
        const bool selecting = mode_ == 2 || IsOverviewMode(mode_);
        // Stays -1 until a pane is hit. Pane 0 is looked at first, so by the time the later panes
        // are visited it is known whether the finger is on it.
        int touched = -1;
        for (int i = 0; i < paneCount_; ++i) {
            FisheyePane &p = panes_[i];
            if (!p.model)
                continue;
            if (Inside(p, nx, ny)) {
                p.pressed = down;
                p.inside = true;
                p.model->SetTouching(down);
                touched = i;
            } else {
                p.pressed = false;
                p.model->SetTouching(false);
                // A finger on another pane takes the selection, one on the
                // overview keeps it.
                if (selecting && down && i != 0 && touched != 0)
                    p.model->ClearSelected();
            }
        }
        // The models of a transition group follow the finger whichever of
        // them is on screen.
        CModelBase *group[3] = {};
        if (mode_ == 0 || mode_ == 1) {
            group[0] = slots_[kDiscSlot].get();
            group[1] = slots_[kPerspectiveSlot].get();
            group[2] = t1_.get();
        } else if (mode_ == 3) {
            group[0] = slots_[kCylinderSlot].get();
            group[1] = slots_[kStripSlot].get();
            group[2] = t3_.get();
        }
        if (group[0]) {
            for (CModelBase *m : group)
                m->SetTouching(down);
            // In these modes a press counts for pane 0 wherever it lands, and a release ends it
            // likewise.
            panes_[0].pressed = down;
        }
    }
    // Outside the block above, because HitTest takes layoutLock_ itself.
    HitTest(x, y);
}

void CFisheyePanorama::HitTest(float x, float y)
{
    if (viewWidth_ < 1 || viewHeight_ < 1)
        return;
    std::lock_guard<std::mutex> layout(layoutLock_);
    const float vw = float(viewWidth_), vh = float(viewHeight_);
    const float nx = x / vw, ny = 1.0f - y / vh;
    for (int i = 0; i < paneCount_; ++i) {
        FisheyePane &p = panes_[i];
        if (!p.model)
            continue;
        p.inside = Inside(p, nx, ny);
        // The model gets the point in pixels from its pane's lower left corner. In an 800 x 600
        // view a touch at (500, 450) is (100, 150) for the pane with left 0.5 and bottom 0.
        p.model->SetTouchPoint(p.inside, x - p.left * vw, (vh - y) - p.bottom * vh);
    }
}

void CFisheyePanorama::TouchDrag(float x, float y)
{
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        // Goes by pressed, not by the finger's present place, so a drag that leaves its pane goes
        // on turning it. The y step is not flipped: downwards is positive.
        for (int i = 0; i < paneCount_; ++i)
            if (panes_[i].pressed && panes_[i].model)
                panes_[i].model->OnDrag(x - float(lastTouchX_), y - float(lastTouchY_));
    }
    HitTest(x, y);
    lastTouchX_ = int(x);
    lastTouchY_ = int(y);
}

void CFisheyePanorama::Pinch(float step)
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    for (int i = 0; i < paneCount_; ++i)
        if (panes_[i].pressed && panes_[i].model)
            panes_[i].model->OnPinch(step);
}

void CFisheyePanorama::MarkMoved()
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    for (int i = 0; i < paneCount_; ++i)
        if (panes_[i].model)
            panes_[i].model->MarkMoved();
}

void CFisheyePanorama::DoubleTap(float x, float y)
{
    int mode;
    bool hit = false;
    {
        std::lock_guard<std::mutex> layout(layoutLock_);
        if (paneCount_ == 0 || viewWidth_ < 1 || viewHeight_ < 1)
            return;
        const float nx = x / float(viewWidth_), ny = 1.0f - y / float(viewHeight_);
        for (int i = 0; i < paneCount_; ++i)
            if (panes_[i].model && Inside(panes_[i], nx, ny)) {
                panes_[i].model->OnDoubleTap();
                hit = true;
            }
        mode = mode_;
    }
    // The request is not explicit, so SwitchLayout accepts the same mode and enlarges or restores.
    // It comes after the lock is released. In the other modes the tap only reaches the model,
    // whose state StepModels looks at in the next frame.
    if (hit && IsEnlargingMode(mode))
        SwitchLayout(mode, false);
}

// ---------------------------------------------------------------- queries

int CFisheyePanorama::Mode() const
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    return mode_;
}

int CFisheyePanorama::PaneCount() const
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    return paneCount_;
}

FisheyePane CFisheyePanorama::Pane(int index) const
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    return index >= 0 && index < kPaneCapacity ? panes_[index] : FisheyePane {};
}

int CFisheyePanorama::MountType() const
{
    std::lock_guard<std::mutex> frame(frameLock_);
    return mountType_;
}

std::vector<uint8_t> CFisheyePanorama::PictureI420(int &width, int &height) const
{
    std::lock_guard<std::mutex> frame(frameLock_);
    width = pictureWidth_;
    height = pictureHeight_;
    // The copy is packed as Y, U, V: 640 x 480 gives 307200 + 2 x 76800 = 460800 bytes. Before the
    // first picture the sizes are 0 and the vector is empty.
    const size_t samples = size_t(width) * size_t(height);
    std::vector<uint8_t> out;
    if (samples == 0)
        return out;
    out.reserve(samples * 3 / 2);
    out.insert(out.end(), planes_[0].get(), planes_[0].get() + samples);
    for (int plane : { 1, 2 })
        out.insert(out.end(), planes_[plane].get(), planes_[plane].get() + samples / 4);
    return out;
}

void CFisheyePanorama::Circle(float &centerX, float &centerY, float &radius) const
{
    std::lock_guard<std::mutex> frame(frameLock_);
    centerX = centerX_;
    centerY = centerY_;
    radius = radius_;
}

CModelBase *CFisheyePanorama::Slot(int slot) const
{
    // The renderer keeps ownership. No lock is needed for the pointer, since slots_ is filled in
    // the constructor and not changed afterwards.
    return slot >= 0 && slot < kSlotCount ? slots_[size_t(slot)].get() : nullptr;
}

CTransitModelBase *CFisheyePanorama::DiscTransit() const
{
    return t1_.get();
}

CTransitModelBase *CFisheyePanorama::StripTransit() const
{
    return t3_.get();
}

int CFisheyePanorama::PaneAt(float x, float y) const
{
    std::lock_guard<std::mutex> layout(layoutLock_);
    if (viewWidth_ < 1 || viewHeight_ < 1)
        return -1;
    const float nx = x / float(viewWidth_), ny = 1.0f - y / float(viewHeight_);
    // Uses the same edge rule as Touch, so the index matches the pane a finger at this point would
    // press; -1 means no pane.
    for (int i = 0; i < paneCount_; ++i)
        if (panes_[i].model && Inside(panes_[i], nx, ny))
            return i;
    return -1;
}

// ---------------------------------------------------------------- facade

bool fisheye_init(CFisheyePanorama &renderer, const char *)
{
    // The string argument is not used.
    return renderer.Init();
}

void fisheye_clean(CFisheyePanorama &renderer)
{
    renderer.Clean();
}

bool fisheye_create_program(CFisheyePanorama &renderer)
{
    return renderer.CreateGLProgram();
}

void fisheye_set_mode(CFisheyePanorama &renderer, int mode)
{
    renderer.SetMode(mode);
}

void fisheye_set_view_size(CFisheyePanorama &renderer, int width, int height)
{
    renderer.SetViewSize(width, height);
}

void fisheye_set_param(CFisheyePanorama &renderer, int mountType, float centerX, float centerY, float radius)
{
    renderer.SetFisheyeParam(mountType, centerX, centerY, radius);
}

void fisheye_set_image_yuv(CFisheyePanorama &renderer, const uint8_t *picture, size_t bytes, int width, int height)
{
    // The null planes send bad input down the rejecting path of SetImageI420 instead of leaving a
    // waiting picture in place.
    if (!picture || width < 1 || height < 1)
        return renderer.SetImageI420(nullptr, nullptr, nullptr, width, height);
    const size_t samples = size_t(width) * size_t(height);
    // For 640 x 480 luma starts at 0, U at 307200 and V at 384000, and the buffer must hold at
    // least 460800 bytes. The product is formed in size_t so that large sides do not overflow int.
    const size_t uOffset = samples, vOffset = samples * 5 / 4;
    if (bytes < vOffset + samples / 4)
        return renderer.SetImageI420(nullptr, nullptr, nullptr, width, height);
    renderer.SetImageI420(picture, picture + uOffset, picture + vOffset, width, height);
}

void fisheye_render(CFisheyePanorama &renderer)
{
    renderer.Render();
}

void fisheye_touch(CFisheyePanorama &renderer, bool down, float x, float y)
{
    renderer.Touch(down, x, y);
}

void fisheye_hit_test(CFisheyePanorama &renderer, float x, float y)
{
    renderer.HitTest(x, y);
}

void fisheye_touch_drag(CFisheyePanorama &renderer, float x, float y)
{
    renderer.TouchDrag(x, y);
}

void fisheye_pinch(CFisheyePanorama &renderer, float step)
{
    renderer.Pinch(step);
}

void fisheye_mark_moved(CFisheyePanorama &renderer, float, float)
{
    // The two coordinates are ignored; all visible models are marked.
    renderer.MarkMoved();
}

void fisheye_double_tap(CFisheyePanorama &renderer, float x, float y)
{
    renderer.DoubleTap(x, y);
}
