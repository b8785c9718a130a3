// The fisheye mesh store: counts, topology, sample vertices of every mesh,
// the morphs ending on the meshes they lead to, and readers never seeing
// geometry the builder thread has not finished.
#include "WQSDK/fisheye/PanoMeshStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Vertex {
    float x, y, z;
};

Vertex vertexOf(const float *vertices, int index)
{
    return { vertices[3 * index], vertices[3 * index + 1], vertices[3 * index + 2] };
}

// A store with everything built on this thread.
struct BuiltStore {
    BuiltStore()
    {
        EXPECT_TRUE(store.BuildDisc());
        EXPECT_TRUE(store.BuildAll());
    }
    const float *vertices(int mesh)
    {
        const float *v = nullptr;
        int n = 0;
        EXPECT_TRUE(store.GetMeshVertices(mesh, &v, &n));
        return v;
    }
    const float *texCoords(int mesh)
    {
        const float *t = nullptr;
        int n = 0;
        EXPECT_TRUE(store.GetMeshTexCoords(mesh, &t, &n));
        return t;
    }
    const float *morphFrame(int sequence, int frame)
    {
        const float *v = nullptr;
        int perFrame = 0, frames = 0;
        EXPECT_TRUE(store.GetMorph(sequence, &v, &perFrame, &frames));
        if (frame < 0)
            frame += frames;
        return v + size_t(frame) * size_t(perFrame) * 3;
    }
    CPanoMeshStore store;
};

} // namespace

TEST(MeshStore, CountsAndRefusedNumbers)
{
    CPanoMeshStore store;
    for (int mesh = 0; mesh < 6; ++mesh) {
        SCOPED_TRACE(mesh);
        const float *v = nullptr, *t = nullptr;
        const uint16_t *i = nullptr;
        int vn = 0, tn = 0, in = 0;
        ASSERT_TRUE(store.GetMeshVertices(mesh, &v, &vn));
        ASSERT_TRUE(store.GetMeshTexCoords(mesh, &t, &tn));
        ASSERT_TRUE(store.GetMeshIndices(mesh, &i, &in));
        EXPECT_EQ(vn, 2400);
        EXPECT_EQ(tn, 2400);
        EXPECT_EQ(in, mesh < 4 ? 13566 : 13806);
        EXPECT_TRUE(v && t && i);
    }
    const float *untouched = reinterpret_cast<const float *>(&store);
    const float *v = untouched;
    const uint16_t *i = nullptr;
    int n = 77, perFrame = 77, frames = 77;
    EXPECT_FALSE(store.GetMeshVertices(6, &v, &n));
    EXPECT_FALSE(store.GetMeshIndices(-1, &i, &n));
    EXPECT_EQ(v, untouched);
    EXPECT_EQ(n, 77);
    // Sequences 1 to 4 have frame counts but are never built.
    for (int sequence : { 1, 2, 3, 4, 6 }) {
        SCOPED_TRACE(sequence);
        EXPECT_FALSE(store.GetMorph(sequence, &v, &perFrame, &frames));
        EXPECT_EQ(frames, 77);
    }
    const struct {
        int sequence, frames;
    } morphs[] = { { 0, 80 }, { 5, 30 } };
    for (const auto &m : morphs) {
        SCOPED_TRACE(m.sequence);
        ASSERT_TRUE(store.GetMorph(m.sequence, &v, &perFrame, &frames));
        EXPECT_EQ(perFrame, 2400);
        EXPECT_EQ(frames, m.frames);
    }
}

TEST(MeshStore, IndicesFormTwoTrianglesPerCell)
{
    BuiltStore b;
    const struct {
        int mesh, columns, count;
    } cases[] = { { 0, 120, 13566 }, { 2, 120, 13566 }, { 4, 60, 13806 }, { 5, 40, 13806 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mesh);
        const uint16_t *i = nullptr;
        int n = 0;
        ASSERT_TRUE(b.store.GetMeshIndices(c.mesh, &i, &n));
        ASSERT_EQ(n, c.count);
        const int w = c.columns;
        const uint16_t first[6] = { 0, uint16_t(w), uint16_t(w + 1), 0, uint16_t(w + 1), 1 };
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(i[k], first[k]);
        // The last cell closes at the last vertex: no index past the mesh.
        EXPECT_EQ(i[n - 1], 2400 - w - 1);
        EXPECT_EQ(i[n - 2], 2399);
        for (int k = 0; k < n; ++k)
            ASSERT_LT(i[k], 2400) << k;
    }
}

TEST(MeshStore, SampleVerticesOfEveryMesh)
{
    BuiltStore b;
    // index = ring (or row) x columns + column.
    const struct {
        const char *what;
        int mesh, index;
        Vertex position;
        float u, v;
    } cases[] = {
        { "disc centre", 0, 57, { 0, 0, 0 }, 0, 0 },
        { "disc rim, column 0", 0, 19 * 120, { 100, 0, 0 }, 1, 0 },
        { "disc rim, a quarter turn", 0, 19 * 120 + 30,
            { 100 * std::cos(30 * 0.052799877f), 100 * std::sin(30 * 0.052799877f), 0 },
            std::cos(30 * 0.052799877f), std::sin(30 * 0.052799877f) },
        { "hemisphere pole", 1, 42, { 0, 0, 100 }, 0, 0 },
        { "hemisphere rim on the equator", 1, 19 * 120, { 100, 0, 0 }, 1, 0 },
        { "strip inner ring, left end", 2, 0, { -314.15927f, 100, 0 }, 0.15f, 0 },
        { "strip rim, right end", 2, 19 * 120 + 119, { 314.15927f, -100, 0 }, 1, 0 },
        { "cylinder top, seam", 3, 0, { 0, -100, 100 }, 0.15f, 0 },
        { "cylinder bottom, half way", 3, 19 * 120 + 60,
            { 100 * std::sin(60 * 0.052799877f - 3.1415927f), 100 * std::cos(60 * 0.052799877f - 3.1415927f),
                -100 },
            std::cos(60 * 0.052799877f), std::sin(60 * 0.052799877f) },
        // 30 degrees of latitude, 1 degree of longitude: 89.5 degrees off
        // the axis, a 60-degree azimuth in the disc.
        { "horizontal grid corner", 4, 0, { 100, 100, 0 }, 0.4971655f, 0.8612471f },
        { "horizontal grid far corner", 4, 2399, { -100, -100, 0 }, -0.4971655f, -0.8612471f },
        { "vertical grid corner", 5, 0, { 100, 100, 0 }, 0.8612471f, 0.4971655f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Vertex p = vertexOf(b.vertices(c.mesh), c.index);
        EXPECT_NEAR(p.x, c.position.x, 1e-3);
        EXPECT_NEAR(p.y, c.position.y, 1e-3);
        EXPECT_NEAR(p.z, c.position.z, 1e-3);
        const float *t = b.texCoords(c.mesh) + 2 * c.index;
        EXPECT_NEAR(t[0], c.u, 1e-5);
        EXPECT_NEAR(t[1], c.v, 1e-5);
    }
}

TEST(MeshStore, GridsAreMirrorSymmetricAndStayInTheDisc)
{
    BuiltStore b;
    // Both grids look at the half sphere straight on: mirroring the rows
    // flips v, mirroring the columns flips u.
    const struct {
        int mesh, rows, columns;
    } grids[] = { { 4, 40, 60 }, { 5, 60, 40 } };
    for (const auto &g : grids) {
        SCOPED_TRACE(g.mesh);
        const float *t = b.texCoords(g.mesh);
        for (int i = 0; i < g.rows; ++i)
            for (int j = 0; j < g.columns; ++j) {
                const float *p = t + 2 * (i * g.columns + j);
                const float *rowMirror = t + 2 * ((g.rows - 1 - i) * g.columns + j);
                const float *columnMirror = t + 2 * (i * g.columns + g.columns - 1 - j);
                ASSERT_LE(std::hypot(p[0], p[1]), 1.0f + 1e-6f);
                ASSERT_NEAR(rowMirror[0], p[0], 1e-4);
                ASSERT_NEAR(rowMirror[1], -p[1], 1e-4);
                ASSERT_NEAR(columnMirror[0], -p[0], 1e-4);
                ASSERT_NEAR(columnMirror[1], p[1], 1e-4);
            }
    }
}

TEST(MeshStore, MorphsRunFromTheFlatMeshToTheirTarget)
{
    BuiltStore b;
    const struct {
        const char *what;
        int sequence, frame, mesh;
        float tolerance;
    } cases[] = {
        { "disc to hemisphere ends on the hemisphere", 0, -1, 1, 1e-3f },
        { "strip to cylinder ends on the cylinder", 5, -1, 3, 1e-3f },
        // A cap of a sphere of radius about 6354: the pole only 0.79 above
        // the rim, every ring within 0.01 of the disc's radius.
        { "disc to hemisphere starts nearly flat", 0, 0, 0, 0.8f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const float *frame = b.morphFrame(c.sequence, c.frame);
        const float *target = b.vertices(c.mesh);
        float worst = 0;
        for (int i = 0; i < 2400; ++i)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::fabs(frame[3 * i + k] - target[3 * i + k]));
        EXPECT_LT(worst, c.tolerance);
    }
    // The strip's first frame is still an arc of the strip's length: its
    // ends lie 628.3 units apart along the arc of radius about 1586.
    const Vertex left = vertexOf(b.morphFrame(5, 0), 0), right = vertexOf(b.morphFrame(5, 0), 119);
    EXPECT_NEAR(
        std::hypot(right.x - left.x, right.y - left.y), 2 * 1586.3f * std::sin(314.15927f / 1586.3f), 0.5f);
}

TEST(MeshStore, ReadersWaitForTheBuilderThread)
{
    CPanoMeshStore store;
    EXPECT_FALSE(store.WaitBuilt()); // nothing started
    ASSERT_TRUE(store.StartBuild());
    // The disc is complete when StartBuild returns.
    const float *disc = nullptr;
    int n = 0;
    ASSERT_TRUE(store.GetMeshVertices(0, &disc, &n));
    EXPECT_FLOAT_EQ(vertexOf(disc, 19 * 120).x, 100.0f);
    // The last thing the thread builds is complete for the first reader.
    const float *morph = nullptr;
    int perFrame = 0, frames = 0;
    ASSERT_TRUE(store.GetMorph(5, &morph, &perFrame, &frames));
    EXPECT_TRUE(store.IsBuilt());
    const Vertex last = vertexOf(morph + size_t(frames - 1) * perFrame * 3, 19 * 120 + 30);
    EXPECT_NEAR(last.z, -100.0f, 1e-3);
    EXPECT_NEAR(std::hypot(last.x, last.y), 100.0f, 1e-3);
    EXPECT_TRUE(store.StartBuild()); // a second start changes nothing
    EXPECT_TRUE(store.WaitBuilt());
}
