// Curve evaluation at steadily increasing times, as a playing animation or a
// particle module samples it: cached (mostly a hit on the remembered
// segment, a probe of the next keys when a segment ends, wrapping folded into
// the cache) against uncached. Items per second are evaluations.
#include <benchmark/benchmark.h>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
const int kCurveBenchSamples = 100000;

// `keyCount` keys over [0, keyCount − 1] with uneven values and slopes.
AnimationCurve CurveBenchMake(int keyCount, int postWrap)
{
    AnimationCurve curve;
    for (int i = 0; i < keyCount; ++i)
    {
        const float value = float((i * 37) % 11) * 0.25f;
        curve.AddKey(Keyframe(float(i), value, 0.5f - float(i % 3), float(i % 4) - 1.0f));
    }
    curve.SetPostInfinity(postWrap);
    return curve;
}

// Range: key count; the samples cover the curve four times, so looping and
// clamped curves run past their last key.
void CurveBenchEvaluate(benchmark::State& state, int postWrap, bool cached)
{
    const int keyCount = int(state.range(0));
    const AnimationCurve curve = CurveBenchMake(keyCount, postWrap);
    const float step = 4.0f * float(keyCount - 1) / float(kCurveBenchSamples);
    for (auto _ : state)
    {
        float sum = 0.0f;
        float t = 0.0f;
        for (int i = 0; i < kCurveBenchSamples; ++i, t += step)
            sum += cached ? curve.Evaluate(t) : curve.EvaluateWithoutCache(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCurveBenchSamples);
}

void BM_CurveEvaluateCachedLoop(benchmark::State& state) { CurveBenchEvaluate(state, 2, true); }
void BM_CurveEvaluateCachedClamp(benchmark::State& state) { CurveBenchEvaluate(state, 1, true); }
void BM_CurveEvaluateUncachedLoop(benchmark::State& state) { CurveBenchEvaluate(state, 2, false); }
}

BENCHMARK(BM_CurveEvaluateCachedLoop)->Arg(4)->Arg(64)->Arg(1024);
BENCHMARK(BM_CurveEvaluateCachedClamp)->Arg(4)->Arg(64)->Arg(1024);
BENCHMARK(BM_CurveEvaluateUncachedLoop)->Arg(4)->Arg(64)->Arg(1024);
