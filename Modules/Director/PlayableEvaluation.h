// The values one evaluation of a graph hands down its playables: the frame
// shared under one output, the per-playable traversal node, and the frame info
// script callbacks receive.
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Playable;

enum EvaluationType : int32_t
{
    kEvaluationFrame = 0,
    kEvaluationStart = 1,
    kEvaluationStop = 2,
    kEvaluationExplicit = 3,
    kEvaluationDestroy = 4,
};

struct EvaluationFrame
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    double rootTime = 0.0;
    float unitFactor = 1.0f;
    uint64_t clock = 0;
    int32_t sampleRate = 0;
    ScriptingObject* userData = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = 1;
    int32_t evaluationType = kEvaluationFrame;
    int32_t inJob = 0;
};

struct TraversalNode
{
    EvaluationFrame* frame;
    Playable* playable;
    TraversalNode* parent; // null at the root
    float weight;
    uint8_t changed; // a visited playable changed its connections
};

// Laid out as the script-side struct of the same name.
struct PlayableFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    int32_t flags;
};

enum PlayableFrameInfoFlags
{
    kFrameInfoEvaluatedExplicitly = 1 << 0,
    kFrameInfoTimeSetExplicitly = 1 << 1,
    kFrameInfoLooped = 1 << 2,
    kFrameInfoHeldAtEnd = 1 << 3,
};
