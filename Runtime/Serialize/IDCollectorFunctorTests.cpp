#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"

// A node of a small scene: children and owner hold the hierarchy together,
// the material is a plain reference; the name and numbers hold none.
class CollectTestNode : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(CollectTestNode, Object)
public:
    CollectTestNode(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Name);
        transfer.Transfer(m_Children, "m_Children", kStrongPPtrMask | kHideInEditorMask);
        transfer.Transfer(m_Owner, "m_Owner", kStrongPPtrMask | kHideInEditorMask);
        TRANSFER(m_Material);
        TRANSFER(m_Weights);
    }
    void VirtualTransfer(PPtrRemapper& transfer) override
    {
        ++m_RemapWalks;
        transfer.TransferObjectRoot(*this);
    }

    core::string m_Name;
    dynamic_array<PPtr<CollectTestNode> > m_Children;
    PPtr<CollectTestNode> m_Owner;
    PPtr<Object> m_Material;
    dynamic_array<float> m_Weights;
    int m_RemapWalks = 0;
};

Type CollectTestNode::s_TypeRecord;

void CollectTestNode::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CollectTestNode>("CollectTestNode", "", 93411, kTypeNoFlags));
}

namespace
{
class CollectTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CollectTestNode::RegisterClass(TypeRegistry::Get());
        TypeRegistry::Get().InitializeAllTypes();
    }
};

::testing::Environment* const s_CollectEnvironment = ::testing::AddGlobalTestEnvironment(new CollectTestEnvironment);

// Records every reference it is shown, and answers from a table.
class CollectTestRecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(std::make_pair(instanceID, uint32_t(metaFlags)));
        std::map<int32_t, int32_t>::const_iterator it = answers.find(instanceID);
        return it != answers.end() ? it->second : instanceID;
    }

    std::map<int32_t, int32_t> answers;
    std::vector<std::pair<int32_t, uint32_t> > seen;
};

// root -> a, b (children); a -> c; a and c point back at their owners;
// b uses a material whose own child must stay out of the hierarchy.
class CollectTestScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = Make();
        a = Make();
        b = Make();
        c = Make();
        material = Make();
        materialChild = Make();
        root->m_Children.push_back(PPtr<CollectTestNode>(a));
        root->m_Children.push_back(PPtr<CollectTestNode>(b));
        a->m_Owner = root;
        b->m_Owner = root;
        a->m_Children.push_back(PPtr<CollectTestNode>(c));
        c->m_Owner = a;
        b->m_Material = material;
        material->m_Children.push_back(PPtr<CollectTestNode>(materialChild));
    }
    void TearDown() override
    {
        for (CollectTestNode* node : nodes)
            DestroySingleObject(node);
    }
    CollectTestNode* Make()
    {
        nodes.push_back(NewObject<CollectTestNode>());
        return nodes.back();
    }

    std::vector<CollectTestNode*> nodes;
    CollectTestNode* root = nullptr;
    CollectTestNode* a = nullptr;
    CollectTestNode* b = nullptr;
    CollectTestNode* c = nullptr;
    CollectTestNode* material = nullptr;
    CollectTestNode* materialChild = nullptr;
};
}

TEST_F(CollectTestScene, CollectorFollowsHierarchyReferencesOnlyAndWalksEachObjectOnce)
{
    std::set<int32_t> ids;
    CollectReferencedObjects(root, ids);
    const std::set<int32_t> expected = {root->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()};
    EXPECT_EQ(expected, ids);
    // Reached again through owner back references, yet walked once.
    for (CollectTestNode* node : {root, a, b, c})
        EXPECT_EQ(1, node->m_RemapWalks);
    EXPECT_EQ(0, material->m_RemapWalks);
    EXPECT_EQ(0, materialChild->m_RemapWalks);
    // The collector never changes a reference.
    EXPECT_EQ(b->GetInstanceID(), root->m_Children[1].GetInstanceID());
    EXPECT_EQ(material->GetInstanceID(), b->m_Material.GetInstanceID());

    // Collecting from a member adds to the caller's set without walking the known ones' subtrees again.
    CollectReferencedObjects(material, ids);
    EXPECT_EQ(6u, ids.size());
    EXPECT_EQ(1, material->m_RemapWalks);
}

TEST_F(CollectTestScene, ReferencesToNothingAreNotCollected)
{
    std::set<int32_t> ids;
    IDCollectorFunctor collector(ids);
    EXPECT_EQ(0, collector.GenerateInstanceID(0, kStrongPPtrMask));
    EXPECT_TRUE(ids.empty());

    // A dangling child (destroyed object) is returned unchanged and skipped.
    CollectTestNode* gone = NewObject<CollectTestNode>();
    const int32_t goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    c->m_Children.push_back(PPtr<CollectTestNode>::FromInstanceID(goneID));
    CollectReferencedObjects(root, ids);
    EXPECT_EQ(4u, ids.size());
    EXPECT_EQ(0u, ids.count(goneID));
    EXPECT_EQ(goneID, c->m_Children[0].GetInstanceID());

    // A plain reference is returned unchanged and not resolved.
    EXPECT_EQ(material->GetInstanceID(), collector.GenerateInstanceID(material->GetInstanceID(), kNoTransferFlags));
    EXPECT_EQ(0u, ids.count(material->GetInstanceID()));
}

TEST_F(CollectTestScene, CollectorWalksADeepHierarchyWithoutRecursing)
{
    // Deep enough that a recursive walk would run out of stack.
    CollectTestNode* parent = c;
    for (int i = 0; i < 60000; ++i)
    {
        CollectTestNode* child = Make();
        parent->m_Children.push_back(PPtr<CollectTestNode>(child));
        child->m_Owner = parent;
        parent = child;
    }
    std::set<int32_t> ids;
    CollectReferencedObjects(root, ids);
    EXPECT_EQ(4u + 60000u, ids.size());
    EXPECT_EQ(1u, ids.count(parent->GetInstanceID()));
}

TEST_F(CollectTestScene, RemapperShowsEachReferenceWithItsFlagsAndWritesBackOnlyWhenAsked)
{
    CollectTestRecordingFunctor functor;
    functor.answers[a->GetInstanceID()] = -1000;
    functor.answers[root->GetInstanceID()] = -2000;
    functor.answers[material->GetInstanceID()] = -3000;
    b->m_Children.push_back(PPtr<CollectTestNode>(a));
    const int32_t aID = a->GetInstanceID();

    {
        PPtrRemapper remapper(kNoTransferInstructionFlags, false);
        remapper.SetFunctor(&functor);
        b->VirtualTransfer(remapper);
        const std::vector<std::pair<int32_t, uint32_t> > seen = {
            {aID, kStrongPPtrMask | kHideInEditorMask},
            {root->GetInstanceID(), kStrongPPtrMask | kHideInEditorMask},
            {material->GetInstanceID(), 0u},
        };
        EXPECT_EQ(seen, functor.seen);
        EXPECT_EQ(aID, b->m_Children[0].GetInstanceID());
        EXPECT_EQ(root->GetInstanceID(), b->m_Owner.GetInstanceID());
        // The stack is back to its single 0 after the walk.
        EXPECT_EQ(0u, remapper.GetMetaFlags());
    }

    functor.seen.clear();
    PPtrRemapper remapper(kNoTransferInstructionFlags, true);
    remapper.SetFunctor(&functor);
    b->VirtualTransfer(remapper);
    EXPECT_EQ(3u, functor.seen.size());
    EXPECT_EQ(-1000, b->m_Children[0].GetInstanceID());
    EXPECT_EQ(-2000, b->m_Owner.GetInstanceID());
    EXPECT_EQ(-3000, b->m_Material.GetInstanceID());

    // Without a functor the pass leaves every reference alone.
    PPtrRemapper empty(kNoTransferInstructionFlags, true);
    c->VirtualTransfer(empty);
    EXPECT_EQ(aID, c->m_Owner.GetInstanceID());
}
