/*
 * Checks the type-tree description against golden text. A newly constructed TreeTarget is
 * described under a "Base" root, Dump turns the tree into one line per node, and the whole text is
 * compared at once. A second test checks that reference type names keep long class names whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Serialization/ScriptFieldTypeTree.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
// One line per node: depth, name, type, byte size, flags (hex), version and
// "[]" for array nodes.
std::string Dump(const TypeTree& tree)
{
    std::string text;
    char line[256];
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        const TypeTreeNode& node = tree.Nodes()[i];
        const TypeTreeIterator at(&tree, i);
        // Using "%*s" with a width of level*2 and an empty string indents each node by two spaces
        // per level.
        snprintf(line, sizeof(line), "%*s%s %s %d %x v%d%s\n", int(node.m_Level) * 2, "", at.Name(), at.Type(), node.m_ByteSize,
            node.m_MetaFlag, int(node.m_Version), node.m_IsArray ? " []" : "");
        text += line;
    }
    return text;
}

// Opens the "Base" root itself, since TransferScriptingObjectTypeTree adds only the script fields
// under the current node.
std::string DescribeTypeTreeRead(ScriptingObject* instance)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "TreeTarget", nullptr, kNoTransferFlags);
    TransferScriptingObjectTypeTree(generator, instance, ScriptingObjectGetClass(instance), nullptr);
    generator.EndTransfer();
    return Dump(tree);
}

int32_t Calls(ScriptingObject* instance)
{
    int32_t calls = 0;
    ScriptingField* field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(instance), "calls");
    // Reads the int field "calls" directly from object memory at the field's offset; memcpy copies
    // the bytes without reading through a cast int pointer.
    memcpy(&calls, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), sizeof(calls));
    return calls;
}
}

// The golden text pins node order, types, sizes, flags, versions and array marks for every field
// kind TreeTarget declares. Any change to DescribeValue or the table handlers shows up here as a
// text difference.
TEST(ScriptFieldTypeTree, ScriptFieldsAreDescribedInStreamOrder)
{
    ScriptingObject* instance = NewConstructedScriptingObject(ScriptingHost::ChecksClass("TreeTarget"));
    // Node sizes are the sums of their children's, padding not counted.
    const std::string golden = R"(Base TreeTarget -1 8000 v1
  number int 4 0 v1
  flag UInt8 1 4100 v1
  text string -1 8000 v1
    Array Array -1 4001 v1 []
      size int 4 1 v1
      data char 1 1 v1
  position Vector3f 12 200000 v1
    x float 4 200000 v1
    y float 4 200000 v1
    z float 4 200000 v1
  list vector -1 8000 v1
    Array Array -1 4000 v1 []
      size int 4 0 v1
      data int 4 0 v1
  shorts vector -1 c000 v1
    Array Array -1 4000 v1 []
      size int 4 0 v1
      data SInt16 2 0 v1
  small TreeSmall 5 8000 v1
    on UInt8 1 4100 v1
    count int 4 0 v1
  buffers TreeBuffers -1 8000 v1
    letters vector -1 a00c000 v1
      Array Array -1 a004000 v1 []
        size int 4 a000000 v1
        data UInt16 2 a000000 v1
  nodes RoundNode -1 8000 v1
    Array Array -1 8000 v1 []
      size int 4 0 v1
      data RoundNode -1 8000 v1
        label string -1 8000 v1
          Array Array -1 4001 v1 []
            size int 4 1 v1
            data char 1 1 v1
        values vector -1 8000 v1
          Array Array -1 4000 v1 []
            size int 4 0 v1
            data int 4 0 v1
  target PPtr<$GameObject> 12 0 v1
    m_FileID int 4 0 v1
    m_PathID SInt64 8 0 v1
  transforms vector -1 8000 v1
    Array Array -1 4000 v1 []
      size int 4 0 v1
      data PPtr<$Transform> 12 0 v1
        m_FileID int 4 0 v1
        m_PathID SInt64 8 0 v1
  words vector -1 8000 v1
    Array Array -1 c000 v1 []
      size int 4 0 v1
      data string -1 8000 v1
        Array Array -1 4001 v1 []
          size int 4 1 v1
          data char 1 1 v1
  rotation Quaternionf 16 200000 v1
    x float 4 200000 v1
    y float 4 200000 v1
    z float 4 200000 v1
    w float 4 200000 v1
  probe LayerMaskProbe 9 8000 v1
    big SInt64 8 0 v1
    tiny SInt8 1 4000 v1
)";
    EXPECT_EQ(golden, DescribeTypeTreeRead(instance));
    // Describing calls neither serialization callback.
    EXPECT_EQ(0, Calls(instance));
}

TEST(ScriptFieldTypeTree, LongClassNamesAreKeptWhole)
{
    // A 200-character class name must come back complete inside "PPtr<$" and ">".
    const std::string name(200, 'N');
    EXPECT_EQ("PPtr<$" + name + ">", std::string(ScriptReferenceTypeName(name.c_str()).c_str()));
}
