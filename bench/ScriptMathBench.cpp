// Script maths per operation: Vector3 normalise, dot and cross, Quaternion
// times Vector3, Quaternion times Quaternion, and the bound Quaternion.Euler,
// each from a C# loop, beside the same loops over the engine's C++ maths and
// a bare internal call from the same kind of C# loop (the anchor). Every
// script row carries its ratios to the C++ loop ("x_cpp") and to the bare
// call ("x_bare_call"), all three timed by the wall clock in the same run.
// The C# loops are the checks assembly's MathLoops; every step feeds the
// next in both languages, so neither compiler can drop or hoist the work.
#include <chrono>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "ScriptBenchSupport.h"

namespace
{
const int kOperationsPerLoop = 1000;
const float kDegreesToRadians = 0.0174532924f;
const Quaternionf kStep(0.0499792f, 0.0998334f, 0.0249896f, 0.9936f);

// The C# loops in C++, operation for operation.
float NormalizeDotCrossLoop(int count)
{
    Vector3f a(1.0f, 2.0f, 3.0f);
    const Vector3f b(-0.5f, 0.25f, 2.0f);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f n = NormalizeSafe(a);
        sum += Dot(n, b);
        a = Cross(n, b);
    }
    return sum + a.x;
}

float QuaternionTimesVectorLoop(int count)
{
    Vector3f v(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
        v = RotateVectorByQuat(kStep, v);
    return v.x + v.y + v.z;
}

float QuaternionTimesQuaternionLoop(int count)
{
    Quaternionf r = Quaternionf::identity;
    for (int i = 0; i < count; ++i)
        r = r * kStep;
    return r.x + r.y + r.z + r.w;
}

float EulerLoop(int count)
{
    float angle = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        sum += EulerToQuaternion(Vector3f(angle, angle * 0.5f, angle * 0.25f) * kDegreesToRadians).w;
        angle += 0.37f;
    }
    return sum;
}

ScriptingClass* MathLoops()
{
    static ScriptingClass* loops = nullptr;
    if (loops == nullptr)
    {
        StartScriptComponentsForBench();
        RegisterBareCallForBench();
        loops = BenchCheckClass("MathLoops");
    }
    return loops;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds per operation of a C++ loop, over about 50 ms.
double NativeNanosecondsPerOperation(float (*loop)(int))
{
    volatile float sink = 0.0f;
    int64_t operations = 0;
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < 0.05)
    {
        sink = sink + loop(kOperationsPerLoop);
        operations += kOperationsPerLoop;
    }
    return SecondsSince(start) * 1e9 / double(operations);
}

// Nanoseconds per call of the bare internal call, over about 50 ms after a
// compiled warm-up; measured again beside every script row, since the
// machine's load moves both together.
double BareCallNanoseconds()
{
    MathLoops();
    ScriptingInvocation loop(ScriptingFindMethod(BenchCheckClass("Calls"), "BareLoop", 1));
    loop.Arguments().AddInt(kOperationsPerLoop);
    loop.Invoke();
    int64_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < 0.05)
    {
        loop.Invoke();
        calls += kOperationsPerLoop;
    }
    return SecondsSince(start) * 1e9 / double(calls);
}

void RunScriptLoop(benchmark::State& state, const char* name, float (*native)(int))
{
    const double bare = BareCallNanoseconds();
    const double cpp = NativeNanosecondsPerOperation(native);
    ScriptingInvocation loop(ScriptingFindMethod(MathLoops(), name, 1));
    loop.Arguments().AddInt(kOperationsPerLoop);
    loop.Invoke();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    const double script = SecondsSince(start) * 1e9 / (double(state.iterations()) * kOperationsPerLoop);
    ReportPerItem(state, "per_op", kOperationsPerLoop);
    state.counters["x_cpp"] = script / cpp;
    state.counters["x_bare_call"] = script / bare;
}

void RunNativeLoop(benchmark::State& state, float (*native)(int))
{
    for (auto _ : state)
        benchmark::DoNotOptimize(native(kOperationsPerLoop));
    ReportPerItem(state, "per_op", kOperationsPerLoop);
}

void BM_ScriptVector3NormalizeDotCross(benchmark::State& state)
{
    RunScriptLoop(state, "Vector3NormalizeDotCrossLoop", &NormalizeDotCrossLoop);
}
BENCHMARK(BM_ScriptVector3NormalizeDotCross);

void BM_CppVector3NormalizeDotCross(benchmark::State& state)
{
    RunNativeLoop(state, &NormalizeDotCrossLoop);
}
BENCHMARK(BM_CppVector3NormalizeDotCross);

void BM_ScriptQuaternionTimesVector3(benchmark::State& state)
{
    RunScriptLoop(state, "QuaternionTimesVectorLoop", &QuaternionTimesVectorLoop);
}
BENCHMARK(BM_ScriptQuaternionTimesVector3);

void BM_CppQuaternionTimesVector3(benchmark::State& state)
{
    RunNativeLoop(state, &QuaternionTimesVectorLoop);
}
BENCHMARK(BM_CppQuaternionTimesVector3);

void BM_ScriptQuaternionTimesQuaternion(benchmark::State& state)
{
    RunScriptLoop(state, "QuaternionTimesQuaternionLoop", &QuaternionTimesQuaternionLoop);
}
BENCHMARK(BM_ScriptQuaternionTimesQuaternion);

void BM_CppQuaternionTimesQuaternion(benchmark::State& state)
{
    RunNativeLoop(state, &QuaternionTimesQuaternionLoop);
}
BENCHMARK(BM_CppQuaternionTimesQuaternion);

// The one bound operation: each Euler call crosses into the engine.
void BM_ScriptQuaternionEuler(benchmark::State& state)
{
    RunScriptLoop(state, "QuaternionEulerLoop", &EulerLoop);
}
BENCHMARK(BM_ScriptQuaternionEuler);

void BM_CppEulerToQuaternion(benchmark::State& state)
{
    RunNativeLoop(state, &EulerLoop);
}
BENCHMARK(BM_CppEulerToQuaternion);

void BM_AnchorBareInternalCallFromScript(benchmark::State& state)
{
    MathLoops();
    ScriptingInvocation loop(ScriptingFindMethod(BenchCheckClass("Calls"), "BareLoop", 1));
    loop.Arguments().AddInt(kOperationsPerLoop);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.Invoke());
    ReportPerItem(state, "per_op", kOperationsPerLoop);
}
BENCHMARK(BM_AnchorBareInternalCallFromScript);
}
