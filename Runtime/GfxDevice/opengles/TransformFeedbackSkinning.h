// GPU skinning on OpenGL ES through transform feedback: a generated vertex
// program per (bones per vertex, channels, method kind, bone capacity)
// blends each source vertex's bone matrices, and its outputs are captured
// into the destination vertex buffer with rasterization off. Jobs queue
// until a flush and then run ordered by program, so jobs of one program run
// together.
//
// Threading: the thread that owns the device's GL context.
//
// Limits: 1, 2 or 4 bones per vertex; positions as 3 floats at the start
// of each source vertex, then a normal (3 floats) and a tangent (4).
//
//   skinning.Queue(job, false);   ... skinning.Queue(last, true);   // runs all
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class GfxBuffer;
class GfxDeviceGLES;
class TransformFeedbackSkinPoseBuffer;

enum TransformFeedbackChannel : uint32_t
{
    kSkinChannelPosition = 1u << 0,
    kSkinChannelNormal = 1u << 1,
    kSkinChannelTangent = 1u << 7,
};

struct TransformFeedbackSkinJob
{
    GfxBuffer* source;
    int sourceStride;
    GfxBuffer* skinData;   // weights, then indices
    TransformFeedbackSkinPoseBuffer* pose;
    GfxBuffer* destination;
    int vertexCount;
    int bonesPerVertex;    // 1, 2 or 4
    uint32_t channels;
};

class TransformFeedbackSkinning
{
public:
    struct Program
    {
        GLuint program;
        GLint boneBinding;   // the "bones" location or the "MtxBlock" index
    };

    explicit TransformFeedbackSkinning(GfxDeviceGLES& device) : m_Device(device), m_FragmentShader(0) {}
    ~TransformFeedbackSkinning();
    TransformFeedbackSkinning(const TransformFeedbackSkinning&) = delete;
    TransformFeedbackSkinning& operator=(const TransformFeedbackSkinning&) = delete;

    // Finds or builds the job's program and queues it; a flush runs every
    // queued job. A job whose program cannot be built is dropped after its
    // error, and one whose buffers are too small for it is refused.
    void Queue(const TransformFeedbackSkinJob& job, bool flush);
    void Flush();

    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetQueuedCount() const { return m_Jobs.size(); }

    static uint64_t MakeKey(int bonesPerVertex, uint32_t channels, int methodKind, int boneCapacity);
    static core::string GenerateVertexShader(bool es, int methodKind, int boneCapacity, int bonesPerVertex, uint32_t channels);
    static core::string GenerateFragmentShader(bool es);
    // Bytes of one skin-data vertex: 32, 16 or 4.
    static int GetSkinStride(int bonesPerVertex);
    // Bytes one vertex captures.
    static int GetCaptureStride(uint32_t channels);

private:
    struct QueuedJob
    {
        TransformFeedbackSkinJob job;
        Program program;
    };

    const Program* FindOrBuild(const TransformFeedbackSkinJob& job);
    void Run(const QueuedJob& queued);

    GfxDeviceGLES& m_Device;
    GLuint m_FragmentShader;
    std::map<uint64_t, Program> m_Programs;
    // By GL program name; equal names keep their queue order.
    std::multimap<GLuint, QueuedJob> m_Jobs;
};
