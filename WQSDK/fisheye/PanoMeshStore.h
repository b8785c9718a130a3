// The geometry the fisheye renderer draws: six static meshes of 2400 vertices
// (0 disc, 1 hemisphere, 2 strip, 3 cylinder, 4 horizontal and 5 vertical
// half-unwrap grids) and two morph sequences (0: disc to hemisphere, 80
// frames; 5: strip to cylinder, 30 frames). Positions are xyz float triples;
// texture coordinates are points of the unit fisheye disc, (0, 0) at the
// circle's centre and distance 1 at its rim, which each model's texture
// matrix maps into the picture.
//
// Owned by the renderer, which is made after the application object exists.
// StartBuild() builds the disc on the calling thread and starts one builder
// thread for everything else; every getter of meshes 1 to 5 and of the morphs
// waits for that thread (a join), so no caller can read half-built geometry.
// The arrays are allocated (zero-filled) by the constructor and never move,
// so pointers handed out stay valid for the store's life; the owner calls
// StartBuild before handing any out. The getters may be called from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CPanoMeshStore {
public:
    static constexpr int kMeshCount = 6;
    static constexpr int kMorphCount = 6;
    static constexpr int kVertexCount = 2400;
    static constexpr int kRings = 20, kColumns = 120; // meshes 0 to 3 and every morph frame
    static constexpr int kRingIndexCount = 13566; // 19 x 119 x 6
    static constexpr int kGridIndexCount = 13806; // meshes 4 and 5: 39 x 59 x 6
    static constexpr float kColumnStep = 0.052799877f; // 2 pi / 119: column 119 repeats column 0

    CPanoMeshStore();
    ~CPanoMeshStore();
    CPanoMeshStore(const CPanoMeshStore &) = delete;
    CPanoMeshStore &operator=(const CPanoMeshStore &) = delete;

    // Builds the disc here, then starts the builder thread for the rest.
    // Returns BuildDisc's result. A second call does nothing and returns it
    // again.
    bool StartBuild();
    // True once the builder thread has finished (successfully or not).
    bool IsBuilt() const { return built_.load(std::memory_order_acquire); }
    // Waits for the builder thread; returns BuildAll's result (false when
    // StartBuild was never called).
    bool WaitBuilt();

    // False (outputs untouched) for a mesh number outside 0 to 5. For meshes
    // 1 to 5 these wait for the builder thread first.
    bool GetMeshVertices(int mesh, const float **vertices, int *vertexCount);
    bool GetMeshTexCoords(int mesh, const float **texCoords, int *vertexCount);
    bool GetMeshIndices(int mesh, const uint16_t **indices, int *indexCount);
    // Only sequences 0 and 5 are built; any other number fails. Waits for the
    // builder thread. Frames follow one another, vertices per frame apart.
    bool GetMorph(int sequence, const float **vertices, int *verticesPerFrame, int *frameCount);
    static int MorphFrameCount(int sequence);

    // The builders, each filling its own arrays; public so that tests can
    // run them without a thread. BuildAll runs the seven after the disc in
    // order and stops at the first failure.
    bool BuildDisc();
    bool BuildAll();
    bool BuildHemisphere();
    bool BuildStrip();
    bool BuildCylinder();
    bool BuildHoriGrid();
    bool BuildVertGrid();
    bool BuildDiscToHemisphere();
    bool BuildStripToCylinder();

private:
    struct Mesh {
        std::unique_ptr<float[]> vertices; // kVertexCount x 3
        std::unique_ptr<float[]> texCoords; // kVertexCount x 2
        std::unique_ptr<uint16_t[]> indices;
        int indexCount = 0;
    };
    // Transitions draw every frame with the texture coordinates and indices
    // of a static mesh, so a morph holds positions only.
    struct Morph {
        std::unique_ptr<float[]> vertices; // frames x kVertexCount x 3
        int frameCount = 0;
    };

    bool meshReady(int mesh);

    Mesh meshes_[kMeshCount];
    Morph morphs_[kMorphCount];

    std::once_flag started_;
    bool discResult_ = false; // written before the thread starts
    std::thread builder_;
    std::mutex joinLock_; // guards builder_: its start and its join
    bool buildResult_ = false; // written by the builder, read after the join
    std::atomic<bool> built_ { false };
};
