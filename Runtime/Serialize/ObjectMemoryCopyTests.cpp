/*
 * Tests writing, reading and copying objects through memory with three registered classes. One
 * class has a fixed ten-byte stream. One can vary its field list per object and records check and
 * wake calls. A subclass shares its serialized form but counts as a different class. Log captures
 * check which errors appear and how often, and a static counter records how many type trees were
 * generated, showing whether a copy compared layouts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Testing/LogCapture.h"

// A serialized class whose layout may vary per object, as a script
// component's does, and that records what the copy does to it.
class MemoryCopyTestThing : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(MemoryCopyTestThing, Object)
public:
    MemoryCopyTestThing(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Number);
        TRANSFER(m_Name);
        TRANSFER(m_Values);
        TRANSFER(m_Target);
        // The extra field is in the stream, and so in the type tree, only when this flag is set;
        // this gives two objects of one class different layouts.
        if (m_HasExtraField)
            TRANSFER(m_Extra);
    }
    void VirtualTransfer(StreamWriter& transfer) override { transfer.TransferObjectRoot(*this); }
    void VirtualTransfer(StreamReader& transfer) override { transfer.TransferObjectRoot(*this); }
    void VirtualTransfer(PPtrRemapper& transfer) override { transfer.TransferObjectRoot(*this); }
    // Counting here lets tests tell whether CopySerializedObject built type trees.
    void VirtualTransfer(TypeTreeGenerator& transfer) override
    {
        ++s_GeneratorRuns;
        transfer.TransferObjectRoot(*this);
    }

    // Calls are recorded in order, so tests can check that the destination is checked before it is
    // woken with mode 0.
    void CheckConsistency() override { m_Calls.push_back("CheckConsistency"); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { m_Calls.push_back("AwakeFromLoad " + std::to_string(int(mode))); }
    // The flag decides whether CopySerializedObject compares type trees for this object.
    bool HasOwnScriptInstance() const override { return m_PerObjectLayout; }

    int32_t m_Number = 0;
    core::string m_Name;
    dynamic_array<float> m_Values;
    PPtr<Object> m_Target;
    int32_t m_Extra = 0;
    bool m_HasExtraField = false;
    bool m_PerObjectLayout = false;
    std::vector<std::string> m_Calls;

    // Shared by all tests; each test resets it before the copy it measures.
    static int s_GeneratorRuns;
};

// Another class with the very same serialized form.
class MemoryCopyTestOtherThing : public MemoryCopyTestThing
{
    MIRUX_DECLARE_OBJECT_CLASS(MemoryCopyTestOtherThing, MemoryCopyTestThing)
public:
    MemoryCopyTestOtherThing(MemLabelIdentifier label, ObjectCreationMode mode) : MemoryCopyTestThing(label, mode) {}
};

// Ten bytes of stream: two ints and a short, nothing aligned.
class MemoryCopyTestTenBytes : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(MemoryCopyTestTenBytes, Object)
public:
    MemoryCopyTestTenBytes(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // 4 + 4 + 2 bytes with no Align call, so the stream is exactly 10 bytes.
        TRANSFER(m_First);
        TRANSFER(m_Second);
        TRANSFER(m_Third);
    }
    void VirtualTransfer(StreamWriter& transfer) override { transfer.TransferObjectRoot(*this); }
    void VirtualTransfer(StreamReader& transfer) override { transfer.TransferObjectRoot(*this); }

    int32_t m_First = 0;
    int32_t m_Second = 0;
    int16_t m_Third = 0;
};

Type MemoryCopyTestThing::s_TypeRecord;
Type MemoryCopyTestOtherThing::s_TypeRecord;
Type MemoryCopyTestTenBytes::s_TypeRecord;
int MemoryCopyTestThing::s_GeneratorRuns = 0;

void MemoryCopyTestThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MemoryCopyTestThing>("MemoryCopyTestThing", "", 93401, kTypeNoFlags));
}
void MemoryCopyTestOtherThing::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MemoryCopyTestOtherThing>("MemoryCopyTestOtherThing", "", 93402, kTypeNoFlags));
}
void MemoryCopyTestTenBytes::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MemoryCopyTestTenBytes>("MemoryCopyTestTenBytes", "", 93403, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_MemoryCopyEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<MemoryCopyTestThing, MemoryCopyTestOtherThing, MemoryCopyTestTenBytes>);

// An entry counts if its message contains text anywhere.
size_t MemoryCopyCountMessages(const LogCapture& log, const char* text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void MemoryCopyFill(MemoryCopyTestThing& thing)
{
    thing.m_Number = 42;
    thing.m_Name = "copied name";
    thing.m_Values.push_back(1.5f);
    thing.m_Values.push_back(-2.0f);
    // The copy test expects this instance ID to arrive unchanged.
    thing.m_Target = PPtr<Object>::FromInstanceID(-40);
    // m_Extra is written only when m_HasExtraField is set, so copies without the field leave the
    // destination at 0.
    thing.m_Extra = 9;
}
}

TEST(ObjectMemoryCopy, WriteLeavesExactlyTheBytesWrittenAndReadRestoresThem)
{
    MemoryCopyTestTenBytes* source = NewObject<MemoryCopyTestTenBytes>();
    source->m_First = 1;
    source->m_Second = -2;
    source->m_Third = 3;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // The 1000 prefilled bytes show that the write discards old contents rather than writing over
    // them.
    bytes.resize_initialized(1000, 0xAB);

    LogCapture log;
    WriteObjectToMemory(*source, bytes, kNoTransferInstructionFlags);
    EXPECT_EQ(10u, bytes.size());

    MemoryCopyTestTenBytes* destination = NewObject<MemoryCopyTestTenBytes>();
    ReadObjectFromMemory(*destination, bytes, kNoTransferInstructionFlags);
    EXPECT_EQ(1, destination->m_First);
    EXPECT_EQ(-2, destination->m_Second);
    EXPECT_EQ(3, destination->m_Third);
    // Reading fewer bytes than the array holds is not an error.
    bytes.push_back(0);
    bytes.push_back(0);
    ReadObjectFromMemory(*destination, bytes, kNoTransferInstructionFlags);
    EXPECT_TRUE(log.Entries().empty());

    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST(ObjectMemoryCopy, ReadingAShortArrayReadsZerosAndReportsOnce)
{
    MemoryCopyTestTenBytes* source = NewObject<MemoryCopyTestTenBytes>();
    source->m_First = 7;
    source->m_Second = 8;
    source->m_Third = 9;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(*source, bytes, kNoTransferInstructionFlags);
    ASSERT_EQ(10u, bytes.size());
    // Cutting two bytes leaves m_Third's two bytes unread: 10 − 8 = 2 bytes missing, which
    // MemoryCacheReader fills with zeros.
    bytes.resize_uninitialized(8);

    MemoryCopyTestTenBytes* destination = NewObject<MemoryCopyTestTenBytes>();
    // 55 shows that the short read puts zero in the field rather than leaving its old value.
    destination->m_Third = 55;
    LogCapture log;
    ReadObjectFromMemory(*destination, bytes, kNoTransferInstructionFlags);
    EXPECT_EQ(7, destination->m_First);
    EXPECT_EQ(8, destination->m_Second);
    EXPECT_EQ(0, destination->m_Third);
    EXPECT_EQ(1u, MemoryCopyCountMessages(log, "Error while reading serialized data."));

    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST(ObjectMemoryCopy, CopyBetweenEqualClassesCopiesThenChecksAndAwakes)
{
    MemoryCopyTestThing* source = NewObject<MemoryCopyTestThing>();
    MemoryCopyTestThing* destination = NewObject<MemoryCopyTestThing>();
    MemoryCopyFill(*source);
    // The destination's own element must be replaced, not added to, which is why exactly two
    // values are expected.
    destination->m_Values.push_back(100.0f);
    MemoryCopyTestThing::s_GeneratorRuns = 0;

    LogCapture log;
    CopySerializedObject(*source, *destination);
    EXPECT_TRUE(log.Entries().empty());
    // Neither object has a per-object layout, so no type tree is generated.
    EXPECT_EQ(0, MemoryCopyTestThing::s_GeneratorRuns);
    EXPECT_EQ(42, destination->m_Number);
    EXPECT_EQ(core::string("copied name"), destination->m_Name);
    ASSERT_EQ(2u, destination->m_Values.size());
    EXPECT_EQ(-2.0f, destination->m_Values[1]);
    // A copy through memory keeps the instance identifier itself.
    EXPECT_EQ(-40, destination->m_Target.GetInstanceID());
    // The source's 9 is not written without the extra field, so the destination keeps 0.
    EXPECT_EQ(0, destination->m_Extra);
    const std::vector<std::string> calls = {"CheckConsistency", "AwakeFromLoad 0"};
    EXPECT_EQ(calls, destination->m_Calls);
    EXPECT_TRUE(source->m_Calls.empty());

    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST(ObjectMemoryCopy, CopyBetweenDifferentClassesIsRefusedWithoutGeneratingTrees)
{
    MemoryCopyTestThing* source = NewObject<MemoryCopyTestThing>();
    MemoryCopyTestOtherThing* destination = NewObject<MemoryCopyTestOtherThing>();
    MemoryCopyFill(*source);
    // Both have per-object layouts, so only the class check can stop this copy; zero generator
    // runs show no trees were built.
    source->m_PerObjectLayout = true;
    destination->m_PerObjectLayout = true;
    MemoryCopyTestThing::s_GeneratorRuns = 0;

    LogCapture log;
    CopySerializedObject(*source, *destination);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Source and Destination Types do not match", log.Entries()[0].message);
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    EXPECT_EQ(0, MemoryCopyTestThing::s_GeneratorRuns);
    EXPECT_EQ(0, destination->m_Number);
    EXPECT_TRUE(destination->m_Calls.empty());

    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST(ObjectMemoryCopy, PerObjectLayoutsAreComparedBeforeCopying)
{
    MemoryCopyTestThing* source = NewObject<MemoryCopyTestThing>();
    MemoryCopyTestThing* destination = NewObject<MemoryCopyTestThing>();
    MemoryCopyFill(*source);
    source->m_PerObjectLayout = true;
    source->m_HasExtraField = true;
    destination->m_PerObjectLayout = true;
    MemoryCopyTestThing::s_GeneratorRuns = 0;

    {
        LogCapture log;
        CopySerializedObject(*source, *destination);
        EXPECT_EQ(1u, MemoryCopyCountMessages(log, "Source and Destination Types do not match"));
        // One tree for each object, compared and found different, so nothing is copied.
        EXPECT_EQ(2, MemoryCopyTestThing::s_GeneratorRuns);
        EXPECT_EQ(0, destination->m_Number);
        EXPECT_TRUE(destination->m_Calls.empty());
    }

    // The same field list copies, extra field included.
    destination->m_HasExtraField = true;
    {
        LogCapture log;
        CopySerializedObject(*source, *destination);
        EXPECT_TRUE(log.Entries().empty());
        // Two more runs for the second copy, whose trees now match.
        EXPECT_EQ(4, MemoryCopyTestThing::s_GeneratorRuns);
        EXPECT_EQ(42, destination->m_Number);
        EXPECT_EQ(9, destination->m_Extra);
        EXPECT_EQ(2u, destination->m_Calls.size());
    }

    DestroySingleObject(source);
    DestroySingleObject(destination);
}
