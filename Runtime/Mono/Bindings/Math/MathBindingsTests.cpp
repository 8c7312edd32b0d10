// Math, curve and rectangle-offset bindings called from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class MathBindingsTest : public BindingTest
{
};
}

TEST_F(MathBindingsTest, QuaternionClampsAndFallBacks)
{
    LogCapture capture;
    RunCheck("MathChecks", "QuaternionTables");
    int zeroViews = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.message == "Look rotation viewing vector is zero")
        {
            ++zeroViews;
            EXPECT_EQ(kLogTypeLog, entry.type);
        }
    }
    EXPECT_EQ(1, zeroViews);
}

TEST_F(MathBindingsTest, VectorSlerpAndMatrixInverseAndTRS)
{
    RunCheck("MathChecks", "VectorAndMatrixTables");
}

TEST_F(MathBindingsTest, CurveKeysAreSortedAtCreationAndIndicesChecked)
{
    RunCheck("MathChecks", "CurveKeysAreSortedAndChecked");
}

// Clean-up freed the record and kept the pointer, so a later use read freed
// memory and a second clean-up freed it again.
TEST_F(MathBindingsTest, CleanedUpCurvesAndOffsetsRaiseGetRefAndCleanUpOnce)
{
    RunCheck("MathChecks", "CleanedUpRecordsRaiseGetRef");
}

TEST_F(MathBindingsTest, FinalizersFreeCurvesAndOffsets)
{
    RunCheck("MathChecks", "FinalizedCurvesAndOffsetsAreFreed");
}
