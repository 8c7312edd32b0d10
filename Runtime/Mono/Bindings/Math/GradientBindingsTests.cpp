// Colours, byte colours and gradients called from C#: conversions,
// arithmetic, comparison and text of the colours; the default gradient, time clamping and the two
// evaluation modes over keys set on the native side, clean-up, and the
// finalisers that free native records on the runtime's finaliser thread.
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/NativeRecordTestAllocator.h"
#include "Runtime/Mono/Bindings/Math/RectOffsetBindings.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

namespace
{
class GradientBindingsTest : public BindingTest
{
protected:
    // A script gradient made by the checks, its native keys red at 0 and
    // blue at 1 with alpha 0.25 to 0.75.
    static ScriptingObject* NewRedToBlueGradient(int mode)
    {
        ScriptingInvocation make(ScriptingHost::ChecksMethod("ColorChecks", "NewGradient"));
        ScriptingObject* gradient = make.Invoke();
        Gradient* native = static_cast<Gradient*>(ScriptingWrapperGetCachedPtr(gradient));
        if (native == nullptr)
            return nullptr;
        const Gradient::ColorKey colors[] = { { ColorRGBAf(1, 0, 0), 0.0f }, { ColorRGBAf(0, 0, 1), 1.0f } };
        const Gradient::AlphaKey alphas[] = { { 0.25f, 0.0f }, { 0.75f, 1.0f } };
        native->SetColorKeys(colors, 2);
        native->SetAlphaKeys(alphas, 2);
        native->SetMode(mode);
        return gradient;
    }
};
}

TEST_F(GradientBindingsTest, ByteColoursTruncateClampedChannelsAndRoundTripExactly)
{
    RunCheck("ColorChecks", "Color32ConversionsTruncateAndClamp");
}

TEST_F(GradientBindingsTest, ColourArithmeticLerpAndApproximateEquality)
{
    RunCheck("ColorChecks", "ColorArithmeticAndComparison");
}

TEST_F(GradientBindingsTest, ColourTextIgnoresTheCurrentCulture)
{
    RunCheck("ColorChecks", "ColorTextIsInvariant");
}

TEST_F(GradientBindingsTest, NewGradientIsWhiteAtEveryTime)
{
    RunCheck("ColorChecks", "NewGradientIsWhiteEverywhere");
}

TEST_F(GradientBindingsTest, EvaluationClampsTheTimeAndFollowsTheMode)
{
    ScriptingObject* blended = NewRedToBlueGradient(kGradientModeBlend);
    ASSERT_NE(nullptr, blended);
    RunCheck("ColorChecks", "BlendedGradientClampsTime", blended);
    ScriptingObject* fixed = NewRedToBlueGradient(kGradientModeFixed);
    ASSERT_NE(nullptr, fixed);
    RunCheck("ColorChecks", "FixedGradientHoldsKeys", fixed);
}

// Clean-up freed the gradient and kept the pointer, so a later use read
// freed memory and a second clean-up freed it again.
TEST_F(GradientBindingsTest, CleanedUpGradientRaisesGetRefAndCleansUpOnce)
{
    RunCheck("ColorChecks", "CleanedUpGradientRaisesGetRef");
}

TEST_F(GradientBindingsTest, FinalizersFreeEachRecordOnceOnTheFinalizerThread)
{
    std::vector<NativeRecordTestAllocator::Block> blocks;
    {
        NativeRecordTestAllocator recorder(kMemScriptingNativeRuntime);
        RunCheck("ColorChecks", "DroppedGradientsAndOffsetsAreFinalized");
        blocks = recorder.Blocks();
    }
    int gradients = 0, offsets = 0, freedGradients = 0, freedOffsets = 0;
    for (const NativeRecordTestAllocator::Block& block : blocks)
    {
        const bool gradient = block.size == sizeof(Gradient);
        ASSERT_TRUE(gradient || block.size == sizeof(RectOffsetRecord)) << block.size;
        (gradient ? gradients : offsets) += 1;
        if (block.frees == 0)
            continue;
        (gradient ? freedGradients : freedOffsets) += 1;
        EXPECT_EQ(1, block.frees);
        EXPECT_NE(std::this_thread::get_id(), block.freedBy);
    }
    EXPECT_EQ(100, gradients);
    EXPECT_EQ(100, offsets);
    // The collector is conservative: a few may still look reachable.
    EXPECT_GE(freedGradients, 50);
    EXPECT_GE(freedOffsets, 50);
}

TEST_F(GradientBindingsTest, FinalizersRunTheBaseFinalizerEvenWhenCleanUpRaises)
{
    RunCheck("ColorChecks", "FinalizersRunTheBaseFinalizerInAFinallyBlock");
}
