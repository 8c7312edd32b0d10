// Rectangle offsets, layers, sorting layers, text assets and the stubs of
// absent platforms called from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds nothing to BindingTest; each test runs one C# check, and two of them require an empty log.
class LegacyBindingsTest : public BindingTest
{
};
}

TEST_F(LegacyBindingsTest, RectOffsetsGrowAndShrinkRectangles)
{
    RunCheck("LegacyChecks", "RectOffsetsGrowAndShrinkRectangles");
}

TEST_F(LegacyBindingsTest, UnknownLayerNamesAndSortingLayerIdentifiersAreAnsweredSilently)
{
    LogCapture capture;
    RunCheck("LegacyChecks", "LayersAndSortingLayers");
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(LegacyBindingsTest, TextAssetTextEndsAtTheFirstZeroByte)
{
    TextAsset* asset = NewObject<TextAsset>();
    // 12 bytes with a zero at index 6. Subtracting 1 from sizeof drops only the literal's
    // terminator, so "after" stays in the stored text.
    const char bytes[] = "before\0after";
    asset->SetScriptText(core::string(bytes, sizeof(bytes) - 1));
    ScriptingObject* wrapper = ScriptingWrapperFor(asset);
    RunCheck("LegacyChecks", "TextEndsAtTheFirstZeroByte", wrapper);
    // The wrapper outlives the asset, so the second check sees a destroyed object behind a live
    // wrapper.
    DestroySingleObject(asset);
    RunCheck("LegacyChecks", "DestroyedTextAssetRaises", wrapper);
}

TEST_F(LegacyBindingsTest, AbsentPlatformStubsAnswerZeroAndLeaveOutValues)
{
    LogCapture capture;
    RunCheck("LegacyChecks", "AndroidAndTangoStubsAnswerZero");
    EXPECT_TRUE(capture.Entries().empty());
}
