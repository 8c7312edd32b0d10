// Rectangle transforms: the rectangle against the parent's (rectangle or
// plain transform), the setters' tolerance, the local position moved from
// outside, reparenting with the world position kept, the messages and hooks,
// resets, and the serialized form with its renamed field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformMessages.h"

namespace
{
// Shared by every test. The message callback appends to it, and each RectTestScene clears it on
// construction. Tests clear it again at the point where they start counting.
std::vector<std::string>& RectTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
}

// Records "<game object name>:<message>" for the rectangle messages.
class RectTransformTestListener : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(RectTransformTestListener, Mirux::Component)
public:
    RectTransformTestListener(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
};

Type RectTransformTestListener::s_TypeRecord;

void RectTransformTestListener::RegisterClass(TypeRegistry& registry)
{
    // Registered under the name and type id given here. RectTransformTestRegistration calls this
    // together with the rectangle transform's own registration.
    registry.RegisterType(MakeTypeDescriptor<RectTransformTestListener>("RectTransformTestListener", "", 91010, kTypeNoFlags));
}

namespace
{
void RectTestRecordMessage(Mirux::Component& receiver, int32_t messageIndex, MessageData&)
{
    // An index with no known message logs "?", so a failed lookup shows up as a mismatched line.
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    RectTestLog().push_back(std::string(receiver.GetName()) + ":" + (message != nullptr ? message->GetName() : "?"));
}

// The room's test environment registers the transform classes and resolves
// the message handlers; these classes join it from a listener, whatever the
// order in which the environments were added: registered before the
// environments run, initialised (and the handlers resolved again) after.
class RectTransformTestRegistration : public ::testing::EmptyTestEventListener
{
public:
    // Runs before any environment's SetUp, so both types are already in the registry when the
    // room's environment registers the transform classes.
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        UI::RectTransform::RegisterClass(registry);
        RectTransformTestListener::RegisterClass(registry);
    }

    // Runs after every environment's SetUp. It installs the class hooks, registers the listener
    // type's callback for the two recorded messages, and resolves the handlers again so the
    // callbacks added here take effect.
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override
    {
        UI::RectTransform::InitializeClass();
        MessageHandler& handler = MessageHandler::Get();
        const MessageIdentifier* recorded[] = { &kOnRectTransformDimensionsChange, &kOnRectTransformRemoved };
        for (const MessageIdentifier* message : recorded)
            handler.RegisterMessageCallback(TypeOf<RectTransformTestListener>(), *message, &RectTestRecordMessage, nullptr);
        handler.ResolveCallbacks();
    }

    // Removes the rectangle hook when the environments start tearing down.
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override { UI::RectTransform::CleanupClass(); }
};

// A namespace-scope initialiser appends the listener before the tests run. The listener list takes
// ownership of the object.
const bool s_RectTransformTestRegistration = []() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RectTransformTestRegistration);
    return true;
}();

// Owns the game objects a test makes and destroys them, roots first.
class RectTestScene
{
public:
    RectTestScene() { RectTestLog().clear(); }
    ~RectTestScene()
    {
        // Two passes over the recorded ids. The first destroys roots and objects without a
        // transform; the second destroys whatever still resolves. Ids that no longer resolve to an
        // object are skipped, so nothing is destroyed twice.
        for (int pass = 0; pass < 2; pass++)
        {
            for (int32_t id : m_Objects)
            {
                GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
                if (gameObject == nullptr)
                    continue;
                Transform* transform = gameObject->QueryComponent<Transform>();
                if (pass == 1 || transform == nullptr || transform->GetParent() == nullptr)
                    DestroyObjectImmediate(gameObject);
            }
        }
    }

    // Adds the listener by default, so this object's rectangle messages are logged under the given
    // name.
    UI::RectTransform& Make(const char* name, bool listen = true)
    {
        return static_cast<UI::RectTransform&>(MakeOf(name, TypeOf<UI::RectTransform>(), listen));
    }

    Transform& MakePlain(const char* name) { return MakeOf(name, TypeOf<Transform>(), false); }

    // Under parent with the local values kept.
    UI::RectTransform& MakeChild(const char* name, Transform& parent, bool listen = true)
    {
        UI::RectTransform& child = Make(name, listen);
        // kLocalPositionStays keeps the child's own anchors, size delta and anchored position, so
        // its rectangle is computed from them inside the new parent.
        child.SetParent(&parent, Transform::kLocalPositionStays);
        return child;
    }

private:
    Transform& MakeOf(const char* name, const Type* type, bool listen)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        // Stores ids rather than pointers, so the destructor can tell which objects are already
        // gone.
        m_Objects.push_back(gameObject->GetInstanceID());
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, type));
        if (listen)
            AddComponentUnchecked(*gameObject, TypeOf<RectTransformTestListener>());
        // Order matters: transform first, then the optional listener, then activation.
        // SupportedMessagesDidChange hands the transform the game object's current message set,
        // which includes the listener's messages when one was added.
        gameObject->Activate();
        transform->SupportedMessagesDidChange(gameObject->GetSupportedMessages());
        return *transform;
    }

    std::vector<int32_t> m_Objects;
};

// A root whose rectangle is (0, 0, width, height): pivot at its lower left.
UI::RectTransform& MakeRectTestCanvas(RectTestScene& scene, float width, float height)
{
    // A root has no parent rectangle, so its size is its size delta. Pivot (0, 0) puts the corner
    // at the origin, so 200 by 100 gives (0, 0, 200, 100). With no listener, the canvas's own
    // messages never enter the log.
    UI::RectTransform& canvas = scene.Make("Canvas", false);
    canvas.SetPivot(Vector2f(0.0f, 0.0f));
    canvas.SetSizeDelta(Vector2f(width, height));
    return canvas;
}

size_t CountRectTestLog(const std::string& line)
{
    // Counts exact matches only, since other objects' messages share the log.
    size_t count = 0;
    for (const std::string& entry : RectTestLog())
        count += entry == line ? 1 : 0;
    return count;
}

void ExpectRect(const RectTransformRect& expected, const RectTransformRect& actual)
{
    // EXPECT_FLOAT_EQ allows a few ulps, so rectangles computed through a parent chain need not
    // match bit for bit.
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

float RectTestUlpsAway(float value, int32_t ulps)
{
    // Adds ulps to the bit pattern. For a positive finite float this gives the value that many
    // representable steps above it; for a negative value it moves away from zero.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits += uint32_t(ulps);
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}
}

TEST(RectTransform, DefaultChildUnderParentRectangle)
{
    RectTestScene scene;
    UI::RectTransform& canvas = MakeRectTestCanvas(scene, 200.0f, 100.0f);
    ExpectRect(RectTransformRect(0.0f, 0.0f, 200.0f, 100.0f), canvas.GetRect());

    UI::RectTransform& child = scene.Make("Child");
    child.SetLocalPosition(Vector3f(0.0f, 0.0f, 7.0f));
    // A default child has anchors and pivot at (0.5, 0.5) and size delta (100, 100). Under the 200
    // by 100 canvas the anchor point is (0.5 * 200, 0.5 * 100) = (100, 50), which with anchored
    // position 0 is the local x and y; z = 7 stays. Rectangle = -pivot * size = (-50, -50, 100,
    // 100).
    child.SetParent(&canvas, Transform::kLocalPositionStays);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), child.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), child.GetSizeDelta());
    ExpectRect(RectTransformRect(-50.0f, -50.0f, 100.0f, 100.0f), child.GetRect());
    EXPECT_EQ(Vector3f(100.0f, 50.0f, 7.0f), child.GetLocalPosition());
}

TEST(RectTransform, ParentResizeReachesChildrenAndStretchedAnchorsFollow)
{
    RectTestScene scene;
    UI::RectTransform& canvas = MakeRectTestCanvas(scene, 200.0f, 100.0f);
    UI::RectTransform& panel = scene.MakeChild("Panel", canvas);
    // Stretched anchors span the whole 200 by 100 parent, plus size delta 0. The centre pivot
    // gives (-100, -50, 200, 100), and the local position is corner (0, 0) + 0.5 * size = (100,
    // 50).
    panel.SetAnchorMin(Vector2f(0.0f, 0.0f));
    panel.SetAnchorMax(Vector2f(1.0f, 1.0f));
    panel.SetSizeDelta(Vector2f(0.0f, 0.0f));
    ExpectRect(RectTransformRect(-100.0f, -50.0f, 200.0f, 100.0f), panel.GetRect());
    EXPECT_EQ(Vector3f(100.0f, 50.0f, 0.0f), panel.GetLocalPosition());

    UI::RectTransform& inner = scene.MakeChild("Inner", panel);
    // Inner spans x 0..0.5 and y 0..1 of the panel's 200 by 100, giving 100 by 100; minus 10 each
    // way that is 90 by 90, centred.
    inner.SetAnchorMin(Vector2f(0.0f, 0.0f));
    inner.SetAnchorMax(Vector2f(0.5f, 1.0f));
    inner.SetSizeDelta(Vector2f(-10.0f, -10.0f));
    ExpectRect(RectTransformRect(-45.0f, -45.0f, 90.0f, 90.0f), inner.GetRect());

    RectTestLog().clear();
    // One setter on the root is enough. The panel becomes 400 by 300, and inner's span of 200 by
    // 300 minus 10 gives 190 by 290. Each child is announced exactly once, and the panel is left
    // clean.
    canvas.SetSizeDelta(Vector2f(400.0f, 300.0f));
    ExpectRect(RectTransformRect(-200.0f, -150.0f, 400.0f, 300.0f), panel.GetRect());
    ExpectRect(RectTransformRect(-95.0f, -145.0f, 190.0f, 290.0f), inner.GetRect());
    EXPECT_EQ(1u, CountRectTestLog("Panel:OnRectTransformDimensionsChange"));
    EXPECT_EQ(1u, CountRectTestLog("Inner:OnRectTransformDimensionsChange"));
    EXPECT_FALSE(panel.IsRectDirty());
}

TEST(RectTransform, PlainTransformParentCountsAsZeroRectangle)
{
    RectTestScene scene;
    // The plain parent's position (30, 40) does not enter the child's local position. The zero
    // rectangle puts every anchor at (0, 0), so the local position is just the anchored position.
    Transform& plain = scene.MakePlain("Plain");
    plain.SetLocalPosition(Vector3f(30.0f, 40.0f, 0.0f));
    UI::RectTransform& child = scene.MakeChild("Child", plain);
    // Anchors (0, 0)..(1, 1) span nothing in a zero rectangle, so the size is the size delta, 10
    // by 20, centred by the default pivot.
    child.SetAnchorMin(Vector2f(0.0f, 0.0f));
    child.SetAnchorMax(Vector2f(1.0f, 1.0f));
    child.SetSizeDelta(Vector2f(10.0f, 20.0f));
    child.SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    ExpectRect(RectTransformRect(-5.0f, -10.0f, 10.0f, 20.0f), child.GetRect());
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 0.0f), child.GetLocalPosition());
}

TEST(RectTransform, SettersIgnoreChangesWithinTenUlps)
{
    // Member pointers let one loop run the same checks through all five setter and getter pairs.
    typedef void (UI::RectTransform::*Setter)(const Vector2f&);
    typedef const Vector2f& (UI::RectTransform::*Getter)() const;
    struct Case
    {
        const char* name;
        Setter set;
        Getter get;
    };
    const Case cases[] = {
        { "anchorMin", &UI::RectTransform::SetAnchorMin, &UI::RectTransform::GetAnchorMin },
        { "anchorMax", &UI::RectTransform::SetAnchorMax, &UI::RectTransform::GetAnchorMax },
        { "anchoredPosition", &UI::RectTransform::SetAnchoredPosition, &UI::RectTransform::GetAnchoredPosition },
        { "sizeDelta", &UI::RectTransform::SetSizeDelta, &UI::RectTransform::GetSizeDelta },
        { "pivot", &UI::RectTransform::SetPivot, &UI::RectTransform::GetPivot },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RectTestScene scene;
        UI::RectTransform& canvas = MakeRectTestCanvas(scene, 200.0f, 100.0f);
        UI::RectTransform& rect = scene.MakeChild("Rect", canvas);
        (rect.*c.set)(Vector2f(0.25f, 3.0f));
        // The value read back is the baseline the tolerance is measured from.
        const Vector2f stored = (rect.*c.get)();
        const RectTransformRect before = rect.GetRect();
        RectTestLog().clear();

        (rect.*c.set)(Vector2f(RectTestUlpsAway(stored.x, 5), RectTestUlpsAway(stored.y, 10)));
        // x moved 5 ulps and y moved 10, both within the tolerance, so nothing is stored and
        // nothing is logged.
        EXPECT_EQ(stored, (rect.*c.get)());
        EXPECT_TRUE(RectTestLog().empty());

        // Eleven ulps on y is past the tolerance, so the whole vector is stored.
        const Vector2f moved(stored.x, RectTestUlpsAway(stored.y, 11));
        (rect.*c.set)(moved);
        EXPECT_EQ(moved, (rect.*c.get)());
        // A change in the last places may leave the rectangle as it was;
        // only a changed rectangle is announced.
        EXPECT_EQ(rect.GetRect() != before ? 1u : 0u, CountRectTestLog("Rect:OnRectTransformDimensionsChange"));
    }

    RectTestScene scene;
    UI::RectTransform& rect = scene.Make("Zero");
    RectTestLog().clear();
    // The default anchored position is (0, 0), and -0.0 compares equal to 0.0. The setter ignores
    // it, so the stored +0 keeps its sign bit clear.
    rect.SetAnchoredPosition(Vector2f(-0.0f, 0.0f));
    EXPECT_FALSE(std::signbit(rect.GetAnchoredPosition().x));
    // Going from the default (100, 100) to (100, 200) is a real size change, so exactly one
    // message is sent.
    rect.SetSizeDelta(Vector2f(100.0f, 200.0f));
    EXPECT_EQ(1u, CountRectTestLog("Zero:OnRectTransformDimensionsChange"));
}

TEST(RectTransform, MovingTheLocalPositionShiftsTheAnchoredPosition)
{
    RectTestScene scene;
    UI::RectTransform& canvas = MakeRectTestCanvas(scene, 200.0f, 100.0f);
    UI::RectTransform& rect = scene.MakeChild("Rect", canvas);
    rect.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
    RectTestLog().clear();

    // The default anchors imply local (100, 50) for anchored position 0. Local (125, 56) therefore
    // means anchored (25, 6). The size is untouched, so no message is sent.
    rect.SetLocalPosition(Vector3f(125.0f, 56.0f, 3.0f));
    EXPECT_EQ(Vector2f(25.0f, 6.0f), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector3f(125.0f, 56.0f, 3.0f), rect.GetLocalPosition());
    ExpectRect(RectTransformRect(-50.0f, -50.0f, 100.0f, 100.0f), rect.GetRect());
    EXPECT_TRUE(RectTestLog().empty());

    struct Case
    {
        uint32_t flags;
        Vector2f expected;
    };
    // Local position moved to (130, 60): the implied one is (125, 56).
    const Case cases[] = {
        { 0x001, Vector2f(30.0f, 10.0f) },
        { 0x021, Vector2f(30.0f, 10.0f) },
        { 0x101, Vector2f(25.0f, 6.0f) },
        { 0x201, Vector2f(25.0f, 6.0f) },
        { 0x002, Vector2f(25.0f, 6.0f) },
    };
    // Each round restores anchored (25, 6), refreshes silently, then moves the local position to
    // (130, 60) unannounced, so only OnTransformChanged sees the move. The move is (5, 4), giving
    // (30, 10) for 0x001 and 0x021; the other flag values leave (25, 6).
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        rect.SetAnchoredPositionWithoutUpdate(Vector2f(25.0f, 6.0f));
        rect.UpdateRectTransform(false);
        rect.SetLocalPositionWithoutNotification(Vector3f(130.0f, 60.0f, 3.0f));
        rect.OnTransformChanged(c.flags);
        EXPECT_EQ(c.expected, rect.GetAnchoredPosition());
    }

    // With 0x20 the anchored position is only stored: nothing is announced.
    rect.SetAnchoredPositionWithoutUpdate(Vector2f(25.0f, 6.0f));
    rect.UpdateRectTransform(false);
    rect.SetLocalPositionWithoutNotification(Vector3f(130.0f, 60.0f, 3.0f));
    // Cleared after the silent update so that only what the handler sends is counted.
    RectTestLog().clear();
    rect.OnTransformChanged(0x21);
    EXPECT_TRUE(RectTestLog().empty());
}

TEST(RectTransform, ReparentingWithWorldPositionKeepsPlaceAndSize)
{
    RectTestScene scene;
    UI::RectTransform& canvas = MakeRectTestCanvas(scene, 200.0f, 100.0f);
    // Left spans half the canvas, 100 by 100. Right spans (0.5, 0)..(1, 0.5), 100 by 50, at twice
    // the scale.
    UI::RectTransform& left = scene.MakeChild("Left", canvas);
    left.SetAnchorMin(Vector2f(0.0f, 0.0f));
    left.SetAnchorMax(Vector2f(0.5f, 1.0f));
    left.SetSizeDelta(Vector2f(0.0f, 0.0f));
    UI::RectTransform& right = scene.MakeChild("Right", canvas);
    right.SetAnchorMin(Vector2f(0.5f, 0.0f));
    right.SetAnchorMax(Vector2f(1.0f, 0.5f));
    right.SetSizeDelta(Vector2f(0.0f, 0.0f));
    right.SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));

    UI::RectTransform& item = scene.MakeChild("Item", left);
    item.SetAnchorMin(Vector2f(0.0f, 0.0f));
    item.SetAnchorMax(Vector2f(1.0f, 1.0f));
    // Item stretches over Left minus (20, 30), making it 80 by 70, offset by (4, 2).
    item.SetSizeDelta(Vector2f(-20.0f, -30.0f));
    item.SetAnchoredPosition(Vector2f(4.0f, 2.0f));
    const Vector3f world = item.GetPosition();
    const RectTransformRect before = item.GetRect();

    // Keeping place and size under Right halves the local scale. Since width = span + size delta,
    // the 100 by 50 span needs size delta (-20, 20) to stay 80 by 70.
    ASSERT_TRUE(item.SetParent(&right, Transform::kWorldPositionStays));
    EXPECT_EQ(&right, item.GetParent());
    const Vector3f after = item.GetPosition();
    EXPECT_NEAR(world.x, after.x, 1e-4f);
    EXPECT_NEAR(world.y, after.y, 1e-4f);
    EXPECT_NEAR(world.z, after.z, 1e-4f);
    // The local scale became 1/2 under the doubled parent; the rectangle kept its size.
    ExpectRect(before, item.GetRect());
    EXPECT_FALSE(item.IsRectDirty());
}

namespace
{
class RectTestScripts : public RectTransformScriptInterface
{
public:
    // Records instance ids so the test can check which object the hook was called for and how
    // often.
    void SendReapplyDrivenProperties(UI::RectTransform& rectTransform) override { calls.push_back(rectTransform.GetInstanceID()); }
    std::vector<int32_t> calls;
};

// Installs a hook for one test.
template<class Hook, void (*Set)(Hook*)>
struct RectTestHookScope
{
    // Installs the hook on construction and clears it on destruction, so later tests find no hook
    // unless they install one.
    explicit RectTestHookScope(Hook* hook) { Set(hook); }
    ~RectTestHookScope() { Set(nullptr); }
};
}

TEST(RectTransform, AwakeAndRemovalReachScriptsAndDescendants)
{
    RectTestScene scene;
    UI::RectTransform& root = scene.Make("Root");
    UI::RectTransform& child = scene.MakeChild("Child", root);
    scene.MakeChild("GrandChild", child);

    RectTestScripts scripts;
    RectTestHookScope<RectTransformScriptInterface, &SetRectTransformScriptInterface> hook(&scripts);
    const AwakeFromLoadMode quietModes[] = { kInstantiateOrCreateFromCodeAwakeFromLoad, kActivateAwakeFromLoad, kDidLoadFromDiskAwakeFromLoad };
    for (AwakeFromLoadMode mode : quietModes)
        child.AwakeFromLoad(mode);
    EXPECT_TRUE(scripts.calls.empty());

    const AwakeFromLoadMode loudModes[] = { kDefaultAwakeFromLoad, AwakeFromLoadMode(16) };
    for (AwakeFromLoadMode mode : loudModes)
    {
        scripts.calls.clear();
        child.AwakeFromLoad(mode);
        // The default mode and mode value 16 each produce one call, for the awakened transform
        // only and not its descendants.
        EXPECT_EQ(std::vector<int32_t>({ child.GetInstanceID() }), scripts.calls);
    }

    RectTestLog().clear();
    scripts.calls.clear();
    // Normal and whole-game-object deactivation each reach the scripts once but send no removal
    // message.
    child.Deactivate(kNormalDeactivate);
    child.Deactivate(kWillDestroyGameObjectDeactivate);
    EXPECT_TRUE(RectTestLog().empty());
    EXPECT_EQ(2u, scripts.calls.size());
    // Removing this single component sends OnRectTransformRemoved to it and then to its child, in
    // that order, plus one more script call. The root receives nothing.
    child.Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ(std::vector<std::string>({ "Child:OnRectTransformRemoved", "GrandChild:OnRectTransformRemoved" }), RectTestLog());
    EXPECT_EQ(3u, scripts.calls.size());
}

namespace
{
class RectTestSprites : public RectTransformSpriteInterface
{
public:
    SpriteState GetSpriteRendererSprite(GameObject&, SpriteData& data) override
    {
        // Hands back whatever the test stored, so each case controls both the state and the data.
        data = sprite;
        return state;
    }

    SpriteState state = kNoSpriteRenderer;
    SpriteData sprite;
};
}

TEST(RectTransform, ResetsAndSpriteSizedSmartReset)
{
    RectTestScene scene;
    UI::RectTransform& rect = scene.Make("Rect");
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
    rect.SetSizeDelta(Vector2f(7.0f, 8.0f));
    rect.SetPivot(Vector2f(0.0f, 1.0f));

    // Restores anchors and pivot to the centre and the size delta to 100 by 100, but keeps the
    // anchored position (5, 6). The rectangle stays dirty until GetRect.
    rect.ResetRectFields();
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetAnchorMax());
    EXPECT_EQ(Vector2f(5.0f, 6.0f), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    EXPECT_TRUE(rect.IsRectDirty());
    ExpectRect(RectTransformRect(-50.0f, -50.0f, 100.0f, 100.0f), rect.GetRect());
    rect.Reset();
    // Reset also zeroes the anchored position.
    EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchoredPosition());
    EXPECT_TRUE(rect.IsRectDirty());

    RectTestSprites sprites;
    RectTestHookScope<RectTransformSpriteInterface, &SetRectTransformSpriteInterface> hook(&sprites);
    struct Case
    {
        const char* name;
        RectTransformSpriteInterface::SpriteState state;
        float width, height, pixelsPerUnit;
        Vector2f sizeDelta, pivot;
    };
    const Case cases[] = {
        { "no renderer", RectTransformSpriteInterface::kNoSpriteRenderer, 64, 32, 32, Vector2f(100, 100), Vector2f(0.5f, 0.5f) },
        { "no sprite", RectTransformSpriteInterface::kSpriteMissing, 64, 32, 32, Vector2f(1, 1), Vector2f(0.5f, 0.5f) },
        // Bounds centre (0.5, 0.25), extents (1, 0.5): the pivot sits at the sprite's origin.
        { "sprite", RectTransformSpriteInterface::kHasSprite, 64, 32, 32, Vector2f(2, 1), Vector2f(0.25f, 0.25f) },
        { "empty sprite", RectTransformSpriteInterface::kHasSprite, 0, 32, 32, Vector2f(0, 1), Vector2f(0.5f, 0.5f) },
        { "no pixels per unit", RectTransformSpriteInterface::kHasSprite, 64, 32, 0, Vector2f(100, 100), Vector2f(0.5f, 0.5f) },
    };
    // A 64 by 32 pixel sprite at 32 per unit is 2 by 1 units. Its bounds start at (0.5 - 1, 0.25 -
    // 0.5) = (-0.5, -0.25), so the origin sits at (0.5 / 2, 0.25 / 1) = (0.25, 0.25). A missing
    // sprite gives size (1, 1). Zero width still sets (0, 1) but keeps the centre pivot. No
    // renderer, or zero pixels per unit, changes nothing.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resets first, so each case starts from size delta (100, 100) and pivot (0.5, 0.5).
        rect.Reset();
        sprites.state = c.state;
        sprites.sprite.rectWidth = c.width;
        sprites.sprite.rectHeight = c.height;
        sprites.sprite.pixelsPerUnit = c.pixelsPerUnit;
        sprites.sprite.boundsCenter = Vector3f(0.5f, 0.25f, 0.0f);
        sprites.sprite.boundsExtents = Vector3f(1.0f, 0.5f, 0.0f);
        rect.SmartReset();
        EXPECT_EQ(c.sizeDelta, rect.GetSizeDelta());
        EXPECT_EQ(c.pivot, rect.GetPivot());
    }
}

namespace
{
// Byte offsets of the stream of a childless root: the transform's 68 bytes,
// then the ten floats.
const size_t kRectTestFloatsAt = 68;

// A rectangle transform with no game object and no storage, as loading
// produces it.
class RectTestLoose
{
public:
    // Created without a game object; Reset fills in the default fields.
    RectTestLoose() : rect(*NewObject<UI::RectTransform>()) { rect.Reset(); }
    ~RectTestLoose()
    {
        // Empties the child list and clears the parent and game object pointers before destroying
        // the lone object.
        rect.GetChildrenInternal().clear();
        rect.SetParentInternal(nullptr);
        rect.SetGameObjectInternal(nullptr);
        DestroySingleObject(&rect);
    }

    UI::RectTransform& rect;
};

void SetRectTestFields(UI::RectTransform& rect)
{
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
    rect.SetSizeDelta(Vector2f(7.0f, 8.0f));
    rect.SetPivot(Vector2f(0.0f, 1.0f));
}
}

TEST(RectTransformSerialize, StreamAppendsTenFloatsAndReadMarksDirty)
{
    RectTestScene scene;
    UI::RectTransform& rect = scene.Make("Rect");
    SetRectTestFields(rect);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(rect, bytes, 0);
    // The transform's 68 bytes plus ten 4-byte floats make 108 bytes, in the order anchorMin,
    // anchorMax, anchoredPosition, sizeDelta, pivot.
    ASSERT_EQ(kRectTestFloatsAt + 40u, bytes.size());
    const float expected[10] = { 0.1f, 0.2f, 0.3f, 0.4f, 5.0f, 6.0f, 7.0f, 8.0f, 0.0f, 1.0f };
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(expected[i], StreamValueAt<float>(bytes, kRectTestFloatsAt + 4 * i)) << "float " << i;

    RectTestLoose loose;
    // Reads the rectangle first so it starts clean; the read must then be what marks it dirty.
    loose.rect.GetRect();
    ASSERT_FALSE(loose.rect.IsRectDirty());
    ReadObjectFromMemory(loose.rect, bytes, 0);
    EXPECT_TRUE(loose.rect.IsRectDirty());
    EXPECT_EQ(Vector2f(0.1f, 0.2f), loose.rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0.3f, 0.4f), loose.rect.GetAnchorMax());
    EXPECT_EQ(Vector2f(5.0f, 6.0f), loose.rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(7.0f, 8.0f), loose.rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.0f, 1.0f), loose.rect.GetPivot());
    // Without storage or parent the rectangle lands in the serialized local position.
    ExpectRect(RectTransformRect(0.0f, -8.0f, 7.0f, 8.0f), loose.rect.GetRect());
    // Pivot (0, 1) and size 7 by 8 put the corner at (-0 * 7, -1 * 8) = (0, -8). With no parent,
    // the local x and y equal the anchored position (5, 6).
    EXPECT_EQ(Vector3f(5.0f, 6.0f, 0.0f), loose.rect.GetSerializedLocalPosition());
}

TEST(RectTransformSerialize, TypeTreeAppendsTheFiveVectors)
{
    RectTestScene scene;
    UI::RectTransform& rect = scene.Make("Tree");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(rect, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("RectTransform", root.Type());
    std::vector<std::string> names;
    // Walks only the root's direct children: six transform fields, then the five vectors.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(std::vector<std::string>({ "m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father",
                  "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot" }),
        names);
    const char* vectors[] = { "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot" };
    for (const char* name : vectors)
    {
        SCOPED_TRACE(name);
        const TypeTreeIterator node = root.FindChildByPath(name);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ("Vector2f", node.Type());
        // Each vector node has this meta flag bit set and is two floats, 8 bytes.
        EXPECT_EQ(0x200000u, node.GetNode()->m_MetaFlag & 0x200000u);
        EXPECT_EQ(8, node.GetNode()->m_ByteSize);
        const TypeTreeIterator x = node.FirstChild();
        ASSERT_FALSE(x.IsNull());
        EXPECT_STREQ("x", x.Name());
        EXPECT_STREQ("float", x.Type());
        ASSERT_FALSE(x.Next().IsNull());
        EXPECT_STREQ("y", x.Next().Name());
        EXPECT_TRUE(x.Next().Next().IsNull());
    }
}

TEST(RectTransformSerialize, CheckedReadFindsTheFormerPositionName)
{
    RectTestScene scene;
    UI::RectTransform& rect = scene.Make("Rect");
    SetRectTestFields(rect);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(rect, bytes, 0);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(rect, tree, 0);
    // Renaming the node makes the stream look as if the anchored position were stored under
    // "m_Position"; the bytes themselves are unchanged.
    const size_t renamed = tree.Root().FindChildByPath("m_AnchoredPosition").GetNodeIndex();
    tree.Nodes()[renamed].m_NameStrOffset = tree.InternString("m_Position");
    ASSERT_TRUE(tree.Root().FindChildByPath("m_AnchoredPosition").IsNull());

    RectTestLoose loose;
    MemoryCacheReader source(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTempAlloc, tree.Root(), &source, 0, bytes.size());
    // Reads through the edited tree. Getting (5, 6) rather than the loose object's reset (0, 0)
    // shows the rename installed by InitializeClass matched "m_Position".
    loose.rect.VirtualTransfer(reader);
    reader.EndReadObject();
    EXPECT_EQ(Vector2f(5.0f, 6.0f), loose.rect.GetAnchoredPosition());
    // The pivot, which follows the renamed field, is read correctly too, so the reader kept its
    // place in the stream.
    EXPECT_EQ(Vector2f(0.0f, 1.0f), loose.rect.GetPivot());
    EXPECT_TRUE(loose.rect.IsRectDirty());
}
