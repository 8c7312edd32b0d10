// Script matrices: column-major indexing and its range checks, row and
// column writes, products and point transforms, the native inverse and TRS,
// equality, hash and text.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
class Matrix4x4BindingsTest : public BindingTest
{
};
}

TEST_F(Matrix4x4BindingsTest, IndexesAreColumnMajorAndOnlyTheFlatIndexIsChecked)
{
    RunCheck("Matrix4x4Checks", "IndexesAreColumnMajorAndCheckedOnlyFlat");
}

TEST_F(Matrix4x4BindingsTest, SetRowAndSetColumnWriteInOrderUntilABadIndex)
{
    RunCheck("Matrix4x4Checks", "RowsAndColumnsWriteThroughTheFlatIndexer");
}

TEST_F(Matrix4x4BindingsTest, ProductsAndPointTransforms)
{
    RunCheck("Matrix4x4Checks", "ProductsAndPoints");
}

TEST_F(Matrix4x4BindingsTest, InverseOfSingularIsZeroAndTRSScalesRotationColumns)
{
    RunCheck("Matrix4x4Checks", "InverseAndTRS");
}

TEST_F(Matrix4x4BindingsTest, EqualsHashAndText)
{
    RunCheck("Matrix4x4Checks", "EqualityHashAndText");
}
