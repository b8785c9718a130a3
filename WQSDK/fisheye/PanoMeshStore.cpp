// Builds the fisheye renderer's meshes and morphs; see the header for who
// calls what on which thread. Every constant is single precision, as the
// meshes must line up exactly with the models' matrices and with each other
// (the last frame of a morph is the static mesh it ends on).
#include "WQSDK/fisheye/PanoMeshStore.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr int kFrames[CPanoMeshStore::kMorphCount] = { 80, 20, 20, 20, 20, 30 };

float *vertexAt(float *vertices, int index)
{
    return vertices + 3 * index;
}

void setVertex(float *vertices, int index, float x, float y, float z)
{
    float *v = vertexAt(vertices, index);
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Ring texture coordinates: ring r at radius rho0 + r * step, divided by the
// radius that maps to the fisheye rim.
void fillRingTexCoords(float *tex, float rho0, float step, float rim)
{
    for (int r = 0; r < CPanoMeshStore::kRings; ++r) {
        const float rho = rho0 + float(r) * step;
        for (int k = 0; k < CPanoMeshStore::kColumns; ++k) {
            const float theta = float(k) * CPanoMeshStore::kColumnStep;
            const int i = r * CPanoMeshStore::kColumns + k;
            tex[2 * i] = rho * std::cos(theta) / rim;
            tex[2 * i + 1] = rho * std::sin(theta) / rim;
        }
    }
}

// Two triangles per cell of a rows x columns grid of vertices.
void fillGridIndices(uint16_t *indices, int rows, int columns)
{
    int n = 0;
    for (int r = 0; r + 1 < rows; ++r)
        for (int k = 0; k + 1 < columns; ++k) {
            const int b = r * columns + k;
            for (int i : { b, b + columns, b + columns + 1, b, b + columns + 1, b + 1 })
                indices[n++] = uint16_t(i);
        }
}

// (u, v) of the unit disc for a polar angle gamma (0 at the centre, pi/2 at
// the rim) and an azimuth lambda.
void setGridTexCoord(float *tex, int index, float gamma, float lambda)
{
    const float r = gamma * 100.0f / kHalfPi;
    tex[2 * index] = r * std::cos(lambda) / 100.0f;
    tex[2 * index + 1] = r * std::sin(lambda) / 100.0f;
}

// acos of a ratio that can exceed 1 by a rounding step.
float acosClamped(float x)
{
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}

} // namespace

CPanoMeshStore::CPanoMeshStore()
{
    for (int m = 0; m < kMeshCount; ++m) {
        Mesh &mesh = meshes_[m];
        mesh.indexCount = m < 4 ? kRingIndexCount : kGridIndexCount;
        mesh.vertices.reset(new float[kVertexCount * 3]());
        mesh.texCoords.reset(new float[kVertexCount * 2]());
        mesh.indices.reset(new uint16_t[size_t(mesh.indexCount)]());
    }
    for (int s : { 0, 5 }) {
        morphs_[s].frameCount = kFrames[s];
        morphs_[s].vertices.reset(new float[size_t(kFrames[s]) * kVertexCount * 3]());
    }
}

CPanoMeshStore::~CPanoMeshStore()
{
    WaitBuilt();
}

bool CPanoMeshStore::StartBuild()
{
    std::call_once(started_, [this] {
        discResult_ = BuildDisc();
        std::lock_guard<std::mutex> lock(joinLock_); // a reader on another thread may be joining
        builder_ = std::thread([this] {
            platform::nameThisThread("wq-pano-mesh");
            buildResult_ = BuildAll();
            built_.store(true, std::memory_order_release);
        });
    });
    return discResult_;
}

bool CPanoMeshStore::WaitBuilt()
{
    std::lock_guard<std::mutex> lock(joinLock_);
    if (builder_.joinable())
        builder_.join();
    return built_.load(std::memory_order_acquire) && buildResult_;
}

bool CPanoMeshStore::meshReady(int mesh)
{
    if (mesh < 0 || mesh >= kMeshCount)
        return false;
    if (mesh > 0)
        WaitBuilt();
    return true;
}

bool CPanoMeshStore::GetMeshVertices(int mesh, const float **vertices, int *vertexCount)
{
    if (!meshReady(mesh))
        return false;
    *vertices = meshes_[mesh].vertices.get();
    *vertexCount = kVertexCount;
    return true;
}

bool CPanoMeshStore::GetMeshTexCoords(int mesh, const float **texCoords, int *vertexCount)
{
    if (!meshReady(mesh))
        return false;
    *texCoords = meshes_[mesh].texCoords.get();
    *vertexCount = kVertexCount;
    return true;
}

bool CPanoMeshStore::GetMeshIndices(int mesh, const uint16_t **indices, int *indexCount)
{
    if (!meshReady(mesh))
        return false;
    *indices = meshes_[mesh].indices.get();
    *indexCount = meshes_[mesh].indexCount;
    return true;
}

bool CPanoMeshStore::GetMorph(int sequence, const float **vertices, int *verticesPerFrame, int *frameCount)
{
    if (sequence != 0 && sequence != 5)
        return false;
    WaitBuilt();
    *vertices = morphs_[sequence].vertices.get();
    *verticesPerFrame = kVertexCount;
    *frameCount = morphs_[sequence].frameCount;
    return true;
}

int CPanoMeshStore::MorphFrameCount(int sequence)
{
    return sequence >= 0 && sequence < kMorphCount ? kFrames[sequence] : 0;
}

bool CPanoMeshStore::BuildAll()
{
    return BuildHemisphere() && BuildStrip() && BuildCylinder() && BuildHoriGrid() && BuildVertGrid()
        && BuildDiscToHemisphere() && BuildStripToCylinder();
}

bool CPanoMeshStore::BuildDisc()
{
    Mesh &m = meshes_[0];
    if (!m.vertices)
        return false;
    for (int r = 0; r < kRings; ++r) {
        const float rho = float(r) * 5.263158f; // ring 19 at 100
        for (int k = 0; k < kColumns; ++k) {
            const float theta = float(k) * kColumnStep;
            setVertex(m.vertices.get(), r * kColumns + k, rho * std::cos(theta), rho * std::sin(theta), 0.0f);
        }
    }
    fillRingTexCoords(m.texCoords.get(), 0.0f, 5.263158f, 100.0f);
    fillGridIndices(m.indices.get(), kRings, kColumns);
    return m.indexCount == kRingIndexCount;
}

bool CPanoMeshStore::BuildHemisphere()
{
    Mesh &m = meshes_[1];
    if (!m.vertices)
        return false;
    for (int r = 0; r < kRings; ++r) {
        const float rho = float(r) * 8.267349f; // 157.07964 / 19
        const float phi = kHalfPi - rho * kHalfPi / 157.07964f;
        for (int k = 0; k < kColumns; ++k) {
            const float theta = float(k) * kColumnStep;
            const float horizontal = rho <= 0.000001f ? 0.0f : 100.0f * std::cos(phi);
            setVertex(m.vertices.get(), r * kColumns + k, horizontal * std::cos(theta),
                horizontal * std::sin(theta), 100.0f * std::sin(phi));
        }
    }
    // Distance from the centre maps linearly to the angle from the pole: an
    // equidistant fisheye of 180 degrees.
    fillRingTexCoords(m.texCoords.get(), 0.0f, 5.263158f, 100.0f);
    fillGridIndices(m.indices.get(), kRings, kColumns);
    return true;
}

bool CPanoMeshStore::BuildStrip()
{
    Mesh &m = meshes_[2];
    if (!m.vertices)
        return false;
    for (int r = 0; r < kRings; ++r) {
        const float rho = 30.0f + float(r) * 8.947369f; // 30 to 200
        for (int k = 0; k < kColumns; ++k) {
            const float theta = float(k) * kColumnStep;
            setVertex(m.vertices.get(), r * kColumns + k, (theta - kPi) * 314.15927f / kPi,
                (85.0f - rho + 30.0f) / 85.0f * 100.0f, 0.0f);
        }
    }
    // The ring band from 0.15 to 1 of the fisheye radius.
    fillRingTexCoords(m.texCoords.get(), 30.0f, 8.947369f, 200.0f);
    fillGridIndices(m.indices.get(), kRings, kColumns);
    return true;
}

bool CPanoMeshStore::BuildCylinder()
{
    Mesh &m = meshes_[3];
    if (!m.vertices)
        return false;
    for (int r = 0; r < kRings; ++r) {
        const float rho = 30.0f + float(r) * 8.947369f;
        const float psi = rho * kHalfPi / 200.0f;
        const float z = (0.6675885f - (psi - 0.23561946f)) / 0.6675885f * 100.0f;
        for (int k = 0; k < kColumns; ++k) {
            const float theta = float(k) * kColumnStep;
            setVertex(m.vertices.get(), r * kColumns + k, 100.0f * std::sin(theta - kPi),
                100.0f * std::cos(theta - kPi), z);
        }
        // Close the seam exactly.
        std::copy_n(vertexAt(m.vertices.get(), r * kColumns + kColumns - 1), 3,
            vertexAt(m.vertices.get(), r * kColumns));
    }
    fillRingTexCoords(m.texCoords.get(), 30.0f, 8.947369f, 200.0f);
    fillGridIndices(m.indices.get(), kRings, kColumns);
    return true;
}

namespace {

// One axis of a half-unwrap grid: the angle and the position of line n.
struct GridAxis {
    int lines;
    float angle0, angleStep; // radians
    float positionStep; // from 100 downward
    float angle(int n) const { return angle0 + float(n) * angleStep; }
    float position(int n) const { return 100.0f - float(n) * positionStep; }
};

constexpr GridAxis kWideAxis { 40, 0.5235988f, 0.05370244f, 5.1282053f }; // 30 to 150 degrees
constexpr GridAxis kLongAxis { 60, 0.017453292f, 0.052655697f, 3.3898306f }; // 1 to 179 degrees

// A grid of rows x columns in the plane z = 0; texCoord(alpha, beta) gives
// the polar angle and azimuth of the direction that row angle alpha and
// column angle beta look at.
template <typename TexCoord>
void fillGrid(float *vertices, float *tex, const GridAxis &rows, const GridAxis &columns, TexCoord texCoord)
{
    for (int i = 0; i < rows.lines; ++i)
        for (int j = 0; j < columns.lines; ++j) {
            const int index = i * columns.lines + j;
            setVertex(vertices, index, columns.position(j), rows.position(i), 0.0f);
            const auto [gamma, lambda] = texCoord(rows.angle(i), columns.angle(j));
            setGridTexCoord(tex, index, gamma, lambda);
        }
}

} // namespace

bool CPanoMeshStore::BuildHoriGrid()
{
    Mesh &m = meshes_[4];
    if (!m.vertices || m.indexCount != kGridIndexCount)
        return false;
    fillGrid(m.vertices.get(), m.texCoords.get(), kWideAxis, kLongAxis, [](float alpha, float beta) {
        const float gamma = acosClamped(std::sin(alpha) * std::sin(beta));
        const float across = std::sin(alpha) * std::cos(beta);
        const float h = std::sqrt(std::cos(alpha) * std::cos(alpha) + across * across);
        const float lambda = h == 0.0f ? 0.0f : acosClamped(across / h);
        return std::pair { gamma, std::cos(alpha) < 0.0f ? -lambda : lambda };
    });
    fillGridIndices(m.indices.get(), kWideAxis.lines, kLongAxis.lines);
    return true;
}

bool CPanoMeshStore::BuildVertGrid()
{
    Mesh &m = meshes_[5];
    if (!m.vertices || m.indexCount != kGridIndexCount)
        return false;
    fillGrid(m.vertices.get(), m.texCoords.get(), kLongAxis, kWideAxis, [](float alpha, float beta) {
        const float gamma = acosClamped(std::sin(alpha) * std::sin(beta));
        const float up = std::cos(alpha) * std::sin(beta);
        const float h = std::sqrt(std::cos(beta) * std::cos(beta) + up * up);
        const float lambda = h == 0.0f ? 0.0f : acosClamped(std::cos(beta) / h);
        return std::pair { gamma, up < 0.0f ? -lambda : lambda };
    });
    fillGridIndices(m.indices.get(), kLongAxis.lines, kWideAxis.lines);
    return true;
}

bool CPanoMeshStore::BuildDiscToHemisphere()
{
    Morph &s = morphs_[0];
    if (!s.vertices)
        return false;
    // The cap's sphere radius shrinks geometrically until it is the
    // hemisphere's 100; the arc length of the cap stays that of the disc.
    float c = float(std::pow(double(1.06f), double(s.frameCount) + 79.03313448953438));
    for (int f = 0; f < s.frameCount; ++f) {
        c = c / 1.06f;
        if (c < 100.0f)
            c = 100.0f;
        const float sn = std::sin(157.07964f / c);
        const float e = 100.0f / (c * sn);
        const float radius = c * e;
        const float arc = radius * kHalfPi;
        const float step = e * 157.07964f / 19.0f;
        const float lift = c * std::cos(157.07964f / c) * e;
        float *frame = s.vertices.get() + size_t(f) * kVertexCount * 3;
        float rho = 0.0f;
        for (int r = 0; r < kRings; ++r, rho += step) {
            const float phi = kHalfPi - rho * kHalfPi / arc;
            const float horizontal = rho <= 0.000001f ? 0.0f : radius * std::cos(phi);
            for (int k = 0; k < kColumns; ++k) {
                const float theta = float(k) * kColumnStep;
                setVertex(frame, r * kColumns + k, horizontal * std::cos(theta), horizontal * std::sin(theta),
                    radius * std::sin(phi) - lift);
            }
        }
    }
    return true;
}

bool CPanoMeshStore::BuildStripToCylinder()
{
    Morph &s = morphs_[5];
    if (!s.vertices)
        return false;
    // The strip bends into an arc of radius c and constant length until c is
    // the cylinder's 100.
    float c = float(std::pow(double(1.1f), double(s.frameCount) + 48.31770486830082));
    for (int f = 0; f < s.frameCount; ++f) {
        c = c / 1.1f;
        if (c < 100.0f)
            c = 100.0f;
        const float g = 628.31854f / (c * 6.2831855f);
        float *frame = s.vertices.get() + size_t(f) * kVertexCount * 3;
        for (int r = 0; r < kRings; ++r) {
            const float d = 23.561945f + float(r) * 7.0272465f;
            const float z = (0.6675885f - (d * kHalfPi / 157.07964f - 0.23561944f)) / 0.6675885f * 100.0f;
            for (int k = 0; k < kColumns; ++k) {
                const float theta = float(k) * kColumnStep;
                const float psi = (1.0f - g) * kPi + g * theta - kPi;
                setVertex(frame, r * kColumns + k, c * std::sin(psi), c * std::cos(psi) - (c - 100.0f), z);
            }
        }
    }
    return true;
}
