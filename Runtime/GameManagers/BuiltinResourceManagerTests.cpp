// The built-in resource manager over the real table: objects made in memory
// under the identifiers registration gave, the class rule and its error, the
// state before registration, destroying the loaded resources, and the
// argument checks of the script call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

// Registered under the engine names the table looks for.
class BuiltinTestFont : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(BuiltinTestFont, Object)
public:
    // Exposes the label and creation mode that Object::Produce passes in, so the test can create
    // this class under a chosen instance identifier.
    BuiltinTestFont(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

// Derives from the test font class, so the first test can hold a variant object under the font
// entry and still find it with a lookup by the font class.
class BuiltinTestFontVariant : public BuiltinTestFont
{
    MIRUX_DECLARE_OBJECT_CLASS(BuiltinTestFontVariant, BuiltinTestFont)
public:
    BuiltinTestFontVariant(MemLabelIdentifier label, ObjectCreationMode mode) : BuiltinTestFont(label, mode) {}
};

class BuiltinTestTexture2D : public Object
{
    MIRUX_DECLARE_OBJECT_CLASS(BuiltinTestTexture2D, Object)
public:
    BuiltinTestTexture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

Type BuiltinTestFont::s_TypeRecord;
Type BuiltinTestFontVariant::s_TypeRecord;
Type BuiltinTestTexture2D::s_TypeRecord;

void BuiltinTestFont::RegisterClass(TypeRegistry& registry)
{
    // Registered as "Font" with number 128, so the table's lookup of the class name "Font"
    // resolves to this test class and the "Arial.ttf" font row gets it as its class.
    registry.RegisterType(MakeTypeDescriptor<BuiltinTestFont>("Font", "", 128, kTypeNoFlags));
}

void BuiltinTestFontVariant::RegisterClass(TypeRegistry& registry)
{
    // Given a name and number of its own, so no table row resolves to it and it appears only as
    // the class of a produced object.
    registry.RegisterType(MakeTypeDescriptor<BuiltinTestFontVariant>("BuiltinTestFontVariant", "", 96301, kTypeNoFlags));
}

void BuiltinTestTexture2D::RegisterClass(TypeRegistry& registry)
{
    // Registered as "Texture2D" with number 28, so the "Soft.psd" and the texture "Arial.ttf" rows
    // resolve to this class.
    registry.RegisterType(MakeTypeDescriptor<BuiltinTestTexture2D>("Texture2D", "", 28, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_BuiltinResourceManagerTestEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<BuiltinTestFont, BuiltinTestFontVariant, BuiltinTestTexture2D>);

class BuiltinResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test must start with no persistent manager installed; the one installed next hands
        // registration nonzero instance identifiers for the default resources path.
        ASSERT_EQ(nullptr, GetPersistentManagerPtr());
        InitPersistentManager();
    }
    void TearDown() override
    {
        // Destroys the objects the test produced under table identifiers while the persistent
        // manager still exists, then removes that manager, so the next SetUp finds none.
        m_Manager.DestroyAllResources();
        CleanupPersistentManager();
    }

    // An object of T registered under the identifier of (name, class of entry).
    template<class T>
    T* MakeAt(const char* name, const Type* entryType)
    {
        // The class picks one of several rows with the same name: "Arial.ttf" with the font class
        // gives the row with local identifier 10102, while the same name with Object gives no row
        // and fails the test.
        const BuiltinResourceEntry* entry = m_Manager.GetTable().FindEntry(name, entryType);
        EXPECT_NE(nullptr, entry);
        if (entry == nullptr)
            return nullptr;
        // Creates an object of T under the entry's instance identifier, so a later lookup finds it
        // in memory under that identifier.
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), entry->instanceID, kMemBaseObject, kCreateLocked));
    }

    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        // Keeps only the message text, so a case compares the exact list of messages and their
        // count.
        for (const LogCapture::Entry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    BuiltinResourceManager m_Manager;
};
}

TEST_F(BuiltinResourceManagerTest, ResourcesAreGivenByExactTableClassAndDerivedObjectClass)
{
    m_Manager.RegisterBuiltinResources();
    // The object's class is the variant, but it sits under the font row's identifier.
    BuiltinTestFont* font = MakeAt<BuiltinTestFontVariant>("Arial.ttf", TypeOf<BuiltinTestFont>());
    // Soft.psd is a texture in the table; the object under its identifier is not.
    MakeAt<BuiltinTestFont>("Soft.psd", TypeOf<BuiltinTestTexture2D>());

    struct Case
    {
        const Type* type;
        const char* name;
        Object* expected;
    };
    const Case cases[] = {
        {TypeOf<BuiltinTestFont>(), "Arial.ttf", font},            // the object's class derives from the one asked for
        {TypeOf<Object>(), "Arial.ttf", nullptr},                  // the table needs the exact class
        {TypeOf<BuiltinTestTexture2D>(), "Arial.ttf", nullptr},    // in the table, its object missing from the file
        {TypeOf<BuiltinTestFont>(), "arial.ttf", nullptr},
        {TypeOf<BuiltinTestTexture2D>(), "Soft.psd", nullptr},     // an object of another class
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so each case sees only the messages of its own lookup.
        LogCapture log;
        EXPECT_EQ(c.expected, m_Manager.GetResource(c.type, c.name)) << c.name;
        // A found resource logs nothing; every miss, whether the row is absent or the object is,
        // logs exactly one message naming the path as given.
        const std::vector<std::string> expected = c.expected != nullptr ? std::vector<std::string>()
            : std::vector<std::string>{"The resource " + std::string(c.name) + " could not be loaded from the resource file!"};
        EXPECT_EQ(expected, Messages(log)) << c.name << " " << c.type->GetName();
    }
}

TEST_F(BuiltinResourceManagerTest, BeforeRegistrationOnlySoftPsdIsLookedUp)
{
    LogCapture log;
    // Before registration a lookup by the font class returns null and logs nothing.
    EXPECT_EQ(nullptr, m_Manager.GetResource(TypeOf<BuiltinTestFont>(), "Arial.ttf"));
    EXPECT_TRUE(log.Entries().empty());
    // The texture lookup of "Soft.psd" still reports its failure, even though nothing is
    // registered yet.
    EXPECT_EQ(nullptr, m_Manager.GetResource(TypeOf<BuiltinTestTexture2D>(), "Soft.psd"));
    EXPECT_EQ(std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!"}, Messages(log));
}

TEST_F(BuiltinResourceManagerTest, DestroyAllResourcesDestroysLoadedObjectsAndEmptiesTheTable)
{
    m_Manager.RegisterBuiltinResources();
    // Two objects, one under the font row and one under the texture row of "Arial.ttf".
    const int32_t fontID = MakeAt<BuiltinTestFont>("Arial.ttf", TypeOf<BuiltinTestFont>())->GetInstanceID();
    const int32_t textureID = MakeAt<BuiltinTestTexture2D>("Arial.ttf", TypeOf<BuiltinTestTexture2D>())->GetInstanceID();

    m_Manager.DestroyAllResources();
    EXPECT_EQ(nullptr, Object::IDToPointer(fontID));
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_TRUE(m_Manager.GetTable().GetEntries().empty());

    LogCapture log;
    // The emptied table answers like an unregistered one: null with no message.
    EXPECT_EQ(nullptr, m_Manager.GetResource(TypeOf<BuiltinTestFont>(), "Arial.ttf"));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BuiltinResourceManagerTest, ScriptCallChecksItsArgumentsFirst)
{
    const ResourcesCallResult nullType = ResourcesGetBuiltinResource(nullptr, "Arial.ttf");
    // A null class is rejected as a null reference with the message "(null)" before any lookup.
    EXPECT_EQ(kResourcesNullReferenceException, nullType.exception);
    EXPECT_STREQ("(null)", nullType.message);
    EXPECT_EQ(nullptr, nullType.object);

    const ResourcesCallResult emptyPath = ResourcesGetBuiltinResource(TypeOf<BuiltinTestFont>(), "");
    // An empty path is rejected as an invalid argument.
    EXPECT_EQ(kResourcesArgumentException, emptyPath.exception);
    EXPECT_STREQ("Invalid path", emptyPath.message);

    // The process manager exists from runtime initialisation on.
    BuiltinResourceManager& global = GetBuiltinResourceManager();
    // The global accessor returns the same manager every time.
    EXPECT_EQ(&global, &GetBuiltinResourceManager());
    // The global table is unregistered here, so the call below must return no object, raise no
    // exception and log nothing.
    ASSERT_FALSE(global.GetTable().IsRegistered());
    LogCapture log;
    const ResourcesCallResult silent = ResourcesGetBuiltinResource(TypeOf<BuiltinTestFont>(), "Arial.ttf");
    EXPECT_EQ(kResourcesNoException, silent.exception);
    EXPECT_EQ(nullptr, silent.object);
    EXPECT_TRUE(log.Entries().empty());
}
