/*
 * Tests the renderer-bounds lookups against a fake renderer module installed for each test. One
 * game object has a renderer whose world box, local box and matrices each test sets, and the other
 * game object has none. Outputs start as a non-zero stale box so a test can tell that a false
 * answer overwrote them with AABB::zero.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Geometry/RendererBounds.h"

namespace
{
::testing::Environment* const s_RendererBoundsTestClasses =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, Mirux::Component, GameObject>);

// The renderer module as these tests need it: one game object may have a
// renderer with chosen bounds and matrices.
class FakeRendererBounds : public IRendererBounds
{
public:
    // Only withRenderer has a renderer; any other game object gets null.
    Mirux::Component* QueryRenderer(GameObject& gameObject) override
    {
        return &gameObject == withRenderer ? renderer : nullptr;
    }
    AABB GetWorldAABB(Mirux::Component& r) override
    {
        // Each later call must receive the very component that QueryRenderer gave out.
        EXPECT_EQ(renderer, &r);
        return worldBounds;
    }
    void GetTransformInfo(Mirux::Component& r, Matrix4x4f& outWorldMatrix, AABB& outLocalAABB) override
    {
        EXPECT_EQ(renderer, &r);
        outWorldMatrix = worldMatrix;
        outLocalAABB = localBounds;
    }
    Matrix4x4f GetRootWorldToLocalMatrix(Mirux::Component& r) override
    {
        EXPECT_EQ(renderer, &r);
        return rootWorldToLocal;
    }

    GameObject* withRenderer = nullptr;
    Mirux::Component* renderer = nullptr;
    AABB worldBounds;
    AABB localBounds;
    Matrix4x4f worldMatrix;
    Matrix4x4f rootWorldToLocal;
};

class RendererBoundsTest : public ::testing::Test
{
protected:
    // The fake is installed last, after all three objects exist and are checked.
    void SetUp() override
    {
        m_GameObject = NewObject<GameObject>();
        m_Other = NewObject<GameObject>();
        m_Renderer = NewObject<Mirux::Component>();
        ASSERT_NE(nullptr, m_GameObject);
        ASSERT_NE(nullptr, m_Other);
        ASSERT_NE(nullptr, m_Renderer);
        m_Fake.withRenderer = m_GameObject;
        m_Fake.renderer = m_Renderer;
        SetIRendererBounds(&m_Fake);
    }
    void TearDown() override
    {
        // The slot is cleared before the objects are destroyed, so the global pointer does not
        // outlive the fixture that owns the fake.
        SetIRendererBounds(nullptr);
        DestroySingleObject(m_Renderer);
        DestroySingleObject(m_Other);
        DestroySingleObject(m_GameObject);
    }

    FakeRendererBounds m_Fake;
    GameObject* m_GameObject = nullptr;
    GameObject* m_Other = nullptr;
    Mirux::Component* m_Renderer = nullptr;
};

// The centre and extent are both non-zero, so a false answer that left the output alone would fail
// the AABB::zero checks.
const AABB kRendererTestStale(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(9.0f, 9.0f, 9.0f));

TEST_F(RendererBoundsTest, NoRendererGivesFalseAndAZeroBox)
{
    AABB out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBounds(*m_Other, out));
    EXPECT_EQ(AABB::zero, out);
    out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBoundsInRootSpace(*m_Other, out));
    EXPECT_EQ(AABB::zero, out);

    // Without a renderer module no game object has a renderer.
    SetIRendererBounds(nullptr);
    out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBounds(*m_GameObject, out));
    EXPECT_EQ(AABB::zero, out);
    out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBoundsInRootSpace(*m_GameObject, out));
    EXPECT_EQ(AABB::zero, out);
}

TEST_F(RendererBoundsTest, WorldBoundsNeedANonZeroExtent)
{
    // The centre is set but the extent is zero, so the box is rejected even though the renderer
    // exists.
    m_Fake.worldBounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f::zero);
    AABB out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBounds(*m_GameObject, out));
    EXPECT_EQ(AABB::zero, out);

    // Only one axis of extent is non-zero, and that is enough for the box to count.
    m_Fake.worldBounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 0.5f)); // flat still counts
    EXPECT_TRUE(GetRendererBounds(*m_GameObject, out));
    EXPECT_EQ(m_Fake.worldBounds, out);
}

// Local bounds go through the renderer's world matrix first, then into the
// root's space: the other order gives a different box here.
TEST_F(RendererBoundsTest, RootSpaceAppliesWorldThenRootWorldToLocal)
{
    // The local centre is (1,0,0) with extent (1,1,1). Scaling by 2 and moving x by 10 gives
    // centre (12,0,0) and extent (2,2,2). The root's y shift of -5 then gives (12,-5,0). Applying
    // the root first would give (12,-10,0) instead.
    m_Fake.localBounds = AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f::one);
    m_Fake.worldMatrix.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Row 0, column 3 is the x translation; it is set after SetScale so the scale is kept.
    m_Fake.worldMatrix.Get(0, 3) = 10.0f;
    m_Fake.rootWorldToLocal.SetTranslate(Vector3f(0.0f, -5.0f, 0.0f));
    AABB out;
    ASSERT_TRUE(GetRendererBoundsInRootSpace(*m_GameObject, out));
    EXPECT_EQ(Vector3f(12.0f, -5.0f, 0.0f), out.GetCenter());
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), out.GetExtent());

    // A zero local extent fails even though both matrices are set.
    m_Fake.localBounds = AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f::zero);
    out = kRendererTestStale;
    EXPECT_FALSE(GetRendererBoundsInRootSpace(*m_GameObject, out));
    EXPECT_EQ(AABB::zero, out);
}
}
