// For the animation module's tests: the classes registered once before the
// first test (the script host test's among them), and the four passes run
// over a plain record held as the field "record" of a holder, the way a clip
// holds its curves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/Clip/Motion.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationEventDispatch.h"
#include "Modules/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

// Registered with gtest as a global environment, so its SetUp runs once before the first test of
// the binary.
class AnimationTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The script host test's classes from GameManager on.
        RegisterObjectModelForTests<EditorExtension, NamedObject, Mirux::Component, Motion, AnimationClip, GameObject, Transform, Behaviour, Animation,
            GameManager, GlobalGameManager, MonoManager, MonoBehaviour, TextAsset, MonoScript>();
        // With the classes registered, the legacy manager is created and the two hooks are set: a
        // clip's change notice goes to AnimationState::NotifyClipStates and a state's events go to
        // DispatchLegacyAnimationEvent.
        CreateLegacyAnimationManager();
        SetAnimationClipChangedHook(&AnimationState::NotifyClipStates);
        SetAnimationStateEventDispatch(&DispatchLegacyAnimationEvent);
    }
};

// As an inline variable, the environment is added once for the whole program, however many test
// files include this header, during static initialization.
inline ::testing::Environment* const g_AnimationTestEnvironment = ::testing::AddGlobalTestEnvironment(new AnimationTestEnvironment);

template<class Record>
void AnimationTestWriteRecord(Record& record, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    // Writes the record as the field named record into bytes, then builds a type tree for a Base
    // of type Holder with that same single field, so the bytes and the tree describe one layout
    // for the checked reader.
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(record, "record");
    writer.GetCachedWriter().Finish();

    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "Holder", nullptr, kNoTransferFlags);
    generator.Transfer(record, "record");
    generator.EndTransfer();
}

template<class Record>
void AnimationTestStreamReadRecord(Record& record, const dynamic_array<uint8_t>& bytes)
{
    // Reads by field order alone with no type tree, so it only matches bytes written from the same
    // record layout.
    MemoryCacheReader memory(const_cast<dynamic_array<uint8_t>&>(bytes));
    StreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(record, "record");
    reader.GetCachedReader().Close();
}

template<class Record>
void AnimationTestCheckedReadRecord(Record& record, const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    // Reads the record through the tree, entering the same Base of type Holder the writer
    // described before transferring the field.
    MemoryCacheReader memory(const_cast<dynamic_array<uint8_t>&>(bytes));
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &memory, 0, bytes.size());
    reader.BeginTransfer("Base", "Holder", nullptr);
    reader.Transfer(record, "record");
    reader.EndTransfer();
    reader.EndReadObject();
}

inline std::vector<std::string> AnimationTestChildNames(const TypeTreeIterator& node)
{
    // Collects the child names of a type tree node in order; a node with no children gives an
    // empty list.
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}
