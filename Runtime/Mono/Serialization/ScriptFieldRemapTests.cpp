/*
 * Tests kind 7 on a RemapTarget instance that Fill loads with references to two game objects. A
 * recording functor swaps the first object's identifier for the second's, and Describe reports
 * which object each field points to and which callbacks ran.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
// Sends the first object's references to the second and records what it saw.
class SwapFunctor : public GenerateIDFunctor
{
public:
    SwapFunctor(int32_t from, int32_t to) : m_From(from), m_To(to) {}
    // Records every identifier and its meta flags, and answers m_To only for m_From; every other
    // identifier, including 0, is returned as it was.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(uint32_t(metaFlags));
        return instanceID == m_From ? m_To : instanceID;
    }
    std::vector<int32_t> seen;
    std::vector<uint32_t> flags;

private:
    int32_t m_From;
    int32_t m_To;
};

// The destructor destroys both objects; a test that destroys second itself sets it to null so that
// it is not destroyed twice.
struct RemapFixture
{
    RemapFixture()
    {
        first = CreateGameObjectForScript("First");
        second = CreateGameObjectForScript("Second");
        target = NewConstructedScriptingObject(ScriptingHost::ChecksClass("RemapTarget"));
        ScriptingInvocation fill(target, "Fill");
        fill.Arguments().AddObject(ScriptingWrapperFor(first));
        fill.Arguments().AddObject(ScriptingWrapperFor(second));
        ScriptingObject* exception = nullptr;
        fill.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
    }
    ~RemapFixture()
    {
        DestroyObjectImmediate(first);
        if (second != nullptr)
            DestroyObjectImmediate(second);
    }

    // Describe is given the two game objects' wrappers, or null for a destroyed second, so it can
    // name what each field points to.
    std::string Run(bool writeBack, uint32_t options, SwapFunctor& functor)
    {
        PPtrRemapper remapper(options, writeBack);
        remapper.SetFunctor(&functor);
        TransferScriptingObjectRemap(remapper, target, ScriptingObjectGetClass(target), nullptr);
        ScriptingInvocation describe(target, "Describe");
        describe.Arguments().AddObject(ScriptingWrapperFor(first));
        describe.Arguments().AddObject(second != nullptr ? ScriptingWrapperFor(second) : nullptr);
        ScriptingObject* exception = nullptr;
        ScriptingString* text = describe.InvokeReturnString(&exception);
        return exception == nullptr && text != nullptr ? ScriptingStringToCoreString(text).c_str() : "<Describe failed>";
    }

    GameObject* first;
    GameObject* second;
    ScriptingObject* target;
};
}

TEST(ScriptFieldRemap, WritingBackReplacesEveryReferenceTheFunctorAnswers)
{
    RemapFixture fixture;
    SwapFunctor functor(fixture.first->GetInstanceID(), fixture.second->GetInstanceID());
    // As cloning runs it: write-back with 0x4080, so no OnBeforeSerialize.
    EXPECT_EQ("second [second,second,null] [second] holder=null pair=second none=0 calls=A", fixture.Run(true, 0x4080, functor));
    // Every reference is seen once, the null ones as 0; a null class field
    // got a new instance whose reference was seen too.
    EXPECT_EQ(7u, functor.seen.size());
}

// Without write-back the functor's answers are dropped, but each identifier is still resolved
// again, so every field that pointed to the destroyed second object ends null.
TEST(ScriptFieldRemap, WithoutWriteBackReferencesStayAndDestroyedOnesBecomeNull)
{
    RemapFixture fixture;
    SwapFunctor functor(fixture.first->GetInstanceID(), fixture.second->GetInstanceID());
    DestroyObjectImmediate(fixture.second);
    fixture.second = nullptr;
    EXPECT_EQ("first [first,null,null] [null] holder=null pair=first none=null calls=B", fixture.Run(false, 0, functor));
}
