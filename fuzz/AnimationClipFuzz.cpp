// fuzz-animationclip: arbitrary bytes as a stored animation clip, read both
// ways: by the stream reader, and by the checked reader under the current
// layout's type tree. Each read clip then has every curve sampled across
// its range and, when its muscle clip passed the validation of the read,
// every dense frame and every streamed key the samplers would touch read.
//
// Seeds: an empty clip, and a clip with rotation (compressed and not),
// position and float curves, an event and a muscle clip with dense and
// streamed parts, written by the engine's own stream writer, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <string>

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/motion/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// The sum of every sample and read ends up here, and it is volatile, so the compiler cannot drop
// that work as unused.
volatile float g_ClipFuzzSink;
// This tree is built once in LLVMFuzzerInitialize from a freshly reset clip. Every input's checked
// read then uses it as the layout to read under, and it is never freed.
TypeTree* g_ClipFuzzTree = nullptr;

// Once the engine's statics exist (FuzzInitialize starts them).
void RegisterClipFuzzClasses()
{
    // Both the seed writer and LLVMFuzzerInitialize call this function, so the flag makes
    // registration run only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterObjectModelForTests<EditorExtension, NamedObject, Motion, AnimationClip>();
}

AnimationClip* MakeClipFuzzClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->Reset();
    return clip;
}

// For each record this samples five evenly spaced times across the curve's range. A range of 0 to
// 1 is read at 0, 0.25, 0.5, 0.75 and 1.
template<class Curves>
float SampleClipFuzzCurves(const Curves& curves)
{
    float sum = 0.0f;
    for (const auto& record : curves)
    {
        const std::pair<float, float> range = record.curve.GetRange();
        // The negated comparison also skips a range with a NaN end, not only one whose start lies
        // past its end.
        if (!(range.first <= range.second))
            continue;
        for (int i = 0; i <= 4; ++i)
        {
            const auto value = record.curve.EvaluateClamp(range.first + (range.second - range.first) * float(i) / 4.0f);
            // Only the first float of the value is kept, whatever the curve's value type, so one
            // sum serves quaternion, vector and float curves alike.
            sum += reinterpret_cast<const float*>(&value)[0];
        }
    }
    return sum;
}

// What the samplers read of a validated muscle clip.
float WalkClipFuzzMuscle(const mecanim::ClipMuscleConstant& muscle)
{
    float sum = muscle.m_StartTime + muscle.m_StopTime;
    const mecanim::Clip* clip = muscle.m_Clip.Get();
    if (clip == nullptr)
        return sum;
    const mecanim::DenseClip& dense = clip->m_DenseClip;
    // The dense samples are read frame by frame, at frame * m_CurveCount + curve. The size_t cast
    // keeps that product out of int arithmetic.
    for (int32_t frame = 0; frame < dense.m_FrameCount; ++frame)
    {
        for (uint32_t curve = 0; curve < dense.m_CurveCount; ++curve)
            sum += dense.m_SampleArray[size_t(frame) * dense.m_CurveCount + curve];
    }
    const mecanim::StreamedClip& streamed = clip->m_StreamedClip;
    const uint32_t* words = streamed.data.Get();
    // Streamed data is taken as frames of two words, the second being the key count, followed by
    // five words per key whose first word is compared with curveCount. The seed's 7 words are 2 +
    // 1 * 5.
    for (uint64_t at = 0; words != nullptr && at + 2 <= streamed.dataCount;)
    {
        const uint32_t keys = words[at + 1];
        at += 2;
        for (uint32_t k = 0; k < keys; ++k, at += 5)
            sum += float(words[at] < streamed.curveCount ? 1 : 0);
    }
    for (int32_t index : muscle.m_IndexArray)
    {
        // Negative entries in the index array are skipped, not summed.
        if (index >= 0)
            sum += float(index);
    }
    return sum;
}

void ExerciseClipFuzzClip(AnimationClip& clip)
{
    // The clip's length is added as well, so reading it is exercised on every clip.
    float sum = SampleClipFuzzCurves(clip.GetRotationCurves()) + SampleClipFuzzCurves(clip.GetEulerCurves()) +
                SampleClipFuzzCurves(clip.GetPositionCurves()) + SampleClipFuzzCurves(clip.GetScaleCurves()) +
                SampleClipFuzzCurves(clip.GetFloatCurves()) + clip.GetLength();
    // The muscle clip is walked only when the clip reports having one.
    if (clip.HasMuscleClip())
        sum += WalkClipFuzzMuscle(*clip.GetMuscleClip());
    g_ClipFuzzSink = sum;
}

void WriteClipFuzzSeed(const std::string& path, AnimationClip& clip)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(clip, bytes, 0);
    // If the file cannot be opened, that seed is skipped without any error.
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void WriteClipFuzzSeeds(const std::string& folder)
{
    // Classes must be registered before NewObject creates the first clip.
    RegisterClipFuzzClasses();
    AnimationClip* empty = MakeClipFuzzClip();
    WriteClipFuzzSeed(folder + "/seed-empty", *empty);

    AnimationClip* full = MakeClipFuzzClip();
    full->SetName("Seed");
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf()));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    full->GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 1.0f, 2.0f)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 1.0f, 2.0f)));
    full->GetPositionCurves().push_back(position);
    FloatCurve intensity;
    intensity.attribute = "m_Intensity";
    intensity.curve.AddKey(Keyframe(0.0f, 1.0f));
    intensity.curve.AddKey(Keyframe(1.0f, 2.0f));
    full->GetFloatCurves().push_back(intensity);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    full->GetEvents().push_back(event);
    mecanim::ClipMuscleConstant* muscle = full->CreateMuscleClip(1024);
    // The sampled clip, its dense samples and its streamed words all come from the clip's own
    // allocator.
    mecanim::Clip* sampled = AllocateOffsetPtrElements<mecanim::Clip>(1, full->GetAllocator());
    muscle->m_Clip.Set(sampled);
    sampled->m_DenseClip.m_FrameCount = 2;
    sampled->m_DenseClip.m_CurveCount = 1;
    sampled->m_DenseClip.m_SampleArray.Set(AllocateOffsetPtrElements<float>(2, full->GetAllocator()));
    sampled->m_DenseClip.m_SampleArrayCount = 2;
    uint32_t* words = AllocateOffsetPtrElements<uint32_t>(7, full->GetAllocator());
    // The first of the seven words is not set here; only the key count of the one frame is.
    words[1] = 1; // one frame of one key for curve 0
    sampled->m_StreamedClip.data.Set(words);
    sampled->m_StreamedClip.dataCount = 7;
    sampled->m_StreamedClip.curveCount = 1;
    muscle->m_IndexArray[0] = 1;
    WriteClipFuzzSeed(folder + "/seed-full", *full);
    // The compressed seed is the same clip written again with only its compression flag changed.
    full->SetCompressed(true);
    WriteClipFuzzSeed(folder + "/seed-compressed", *full);
    DestroySingleObject(full);
    DestroySingleObject(empty);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const int result = FuzzInitialize(argc, argv, WriteClipFuzzSeeds);
    // Registration also runs here, so it happens even when no seeds were written.
    RegisterClipFuzzClasses();
    // This clip exists only to generate the type tree and is destroyed straight after.
    AnimationClip* layout = MakeClipFuzzClip();
    g_ClipFuzzTree = new TypeTree(kMemTypeTree);
    GenerateTypeTree(*layout, *g_ClipFuzzTree, 0);
    DestroySingleObject(layout);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The readers take a dynamic_array, so the input bytes are copied into one.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.insert(bytes.end(), data, data + size);

    AnimationClip* streamed = MakeClipFuzzClip();
    // The stream reader has no layout to check against; whatever it reads is exercised like the
    // checked read.
    ReadObjectFromMemory(*streamed, bytes, 0);
    ExerciseClipFuzzClip(*streamed);
    DestroySingleObject(streamed);

    AnimationClip* checked = MakeClipFuzzClip();
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    // The checked read covers the whole input from offset 0 under the tree's root. VirtualTransfer
    // has to come between BeginReadObject and EndReadObject.
    reader.BeginReadObject(0, kMemAnimation, g_ClipFuzzTree->Root(), &memory, 0, bytes.size());
    checked->VirtualTransfer(reader);
    reader.EndReadObject();
    ExerciseClipFuzzClip(*checked);
    DestroySingleObject(checked);
    return 0;
}
