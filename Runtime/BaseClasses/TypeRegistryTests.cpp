/*
 * Tests the type registry. A fixture registers a made-up class tree into a registry of its own and
 * keeps the Type records in a vector; its tests check runtime indices, derivation, class ID
 * conflicts and the index-table limit. Other tests check the order of class callbacks, the
 * engine's global registry, lookups and placeholders. After InitializeAllTypes each type's
 * descendants follow it in one contiguous index range, with children ordered by name. That lets
 * IsDerivedFrom be compared against a plain walk of base pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/BaseClassesTestClasses.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A made-up class tree in a registry of its own; records live in the fixture.
class TypeRegistryTreeTest : public ::testing::Test
{
protected:
    // One class to register. base is the index of another spec in the same list, or -1 for a root,
    // and it may name a spec that comes later in the list.
    struct ClassSpec
    {
        const char* name;
        int32_t classID;
        int base;
        bool isAbstract;
    };

    void Register(const std::vector<ClassSpec>& specs)
    {
        // The vector is sized before any registration and never grows afterwards, so the addresses
        // taken below stay valid while the registry holds them, including those of bases
        // registered later. Register runs once per test, because a second call reassigns the
        // records the registry already points to.
        m_Records.assign(specs.size(), Type());
        for (size_t i = 0; i < specs.size(); ++i)
        {
            TypeRegistrationDesc desc;
            desc.init.className = specs[i].name;
            desc.init.persistentTypeID = specs[i].classID;
            desc.init.size = 48;
            desc.init.isAbstract = specs[i].isAbstract;
            // For example, Puppy's base 1 resolves to Dog's record even though Dog is registered
            // after Puppy.
            desc.init.base = specs[i].base >= 0 ? &m_Records[specs[i].base] : nullptr;
            desc.type = &m_Records[i];
            m_Registry.RegisterType(desc);
        }
    }

    const Type* Named(const char* name) const { return m_Registry.FindTypeByName(name); }

    // Reference answer for IsDerivedFrom: true when ancestor is the type itself or appears on its
    // chain of base pointers, a chain that ends at a root's null base.
    static bool IsAncestorOrSelf(const Type* ancestor, const Type* type)
    {
        for (; type != nullptr; type = type->base)
        {
            if (type == ancestor)
                return true;
        }
        return false;
    }

    TypeRegistry m_Registry;
    std::vector<Type> m_Records;
};

const std::vector<const char*> kTreeNames = {"Animal", "Dog", "Cat", "Bird", "Puppy", "Hound", "Kitten", "Plant", "Fern"};
}

TEST_F(TypeRegistryTreeTest, DescendantsFormContiguousRangesWithChildrenByName)
{
    // Registered out of order; the second root has no base.
    Register({{"Puppy", 1005, 1, false}, {"Dog", 1003, 6, false}, {"Cat", 1002, 6, true}, {"Kitten", 1006, 2, false},
        {"Hound", 1004, 1, false}, {"Bird", 1001, 6, false}, {"Animal", 1000, -1, true}, {"Fern", 2001, 8, false},
        {"Plant", 2000, -1, false}});
    // Runtime indices and descendant counts are assigned here, so every check below needs this
    // call first.
    m_Registry.InitializeAllTypes();
    ASSERT_EQ(9u, m_Registry.GetRuntimeTypeCount());

    for (const char* name : kTreeNames)
    {
        const Type* type = Named(name);
        ASSERT_NE(nullptr, type) << name;
        // Each type's runtime index maps back to the same record.
        EXPECT_EQ(type, m_Registry.GetTypeByRuntimeIndex(type->GetRuntimeTypeIndex()));
        for (const char* otherName : kTreeNames)
        {
            const Type* other = Named(otherName);
            // All 81 ordered pairs across both trees are checked, so no Plant-tree type may derive
            // from Animal or the reverse.
            EXPECT_EQ(IsAncestorOrSelf(type, other), other->IsDerivedFrom(type)) << otherName << " in " << name;
        }
    }

    const Type* animal = Named("Animal");
    const uint32_t base = animal->GetRuntimeTypeIndex();
    // The count includes Animal itself: 7 is Animal plus its six descendants, with Plant and Fern
    // outside the range. The order below is pre-order with children sorted by name, so Cat's child
    // Kitten sits before Dog.
    EXPECT_EQ(7u, animal->GetDescendantCount());
    EXPECT_EQ(base + 1, Named("Bird")->GetRuntimeTypeIndex());
    EXPECT_EQ(base + 2, Named("Cat")->GetRuntimeTypeIndex());
    EXPECT_EQ(base + 3, Named("Kitten")->GetRuntimeTypeIndex());
    EXPECT_EQ(base + 4, Named("Dog")->GetRuntimeTypeIndex());
    EXPECT_EQ(base + 5, Named("Hound")->GetRuntimeTypeIndex());
    EXPECT_EQ(base + 6, Named("Puppy")->GetRuntimeTypeIndex());
    // Nine types fill indices 0 to 8, so 9 is one past the end and gives null.
    EXPECT_EQ(nullptr, m_Registry.GetTypeByRuntimeIndex(9));

    dynamic_array<const Type*> derived;
    // With 0 the result is the whole range of 7, starting at Animal itself. With 1 the abstract
    // Animal and Cat are left out, leaving Bird, Kitten, Dog, Hound and Puppy.
    m_Registry.FindAllDerivedTypes(animal, derived, 0);
    ASSERT_EQ(7u, derived.size());
    EXPECT_EQ(animal, derived[0]);
    derived.clear();
    m_Registry.FindAllDerivedTypes(animal, derived, 1);
    ASSERT_EQ(5u, derived.size());
    for (const Type* type : derived)
        EXPECT_FALSE(type->IsAbstract());
}

// Two roots share class ID 500. Registration logs exactly one conflict, naming the later class
// first, and the ID lookup then gives the second record.
TEST_F(TypeRegistryTreeTest, ClassIDConflictIsLoggedAndTheLaterClassWins)
{
    LogCapture log;
    Register({{"First", 500, -1, false}, {"Second", 500, -1, false}});
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("ClassID 500 (Second) conflicts with that of another class (First). Please resolve the conflict.", entries[0].message);
    EXPECT_EQ(0x8011, entries[0].mode);
    EXPECT_EQ(0, entries[0].instanceID);
    EXPECT_EQ(&m_Records[1], m_Registry.FindTypeByPersistentID(500));
}

// One class beyond kMaxRuntimeTypes makes InitializeAllTypes log one error and assign no indices
// at all, not even to the first class that would fit.
TEST_F(TypeRegistryTreeTest, MoreClassesThanTheIndexTableHoldsAreRefused)
{
    // The strings live in a vector sized up front, so their c_str pointers stay valid for as long
    // as the registry keeps the names. IDs start at 1 and are all distinct, so registration itself
    // logs no conflict.
    std::vector<std::string> names(TypeRegistry::kMaxRuntimeTypes + 1);
    std::vector<ClassSpec> specs;
    for (size_t i = 0; i < names.size(); ++i)
    {
        names[i] = "Class" + std::to_string(i);
        specs.push_back({names[i].c_str(), int32_t(i + 1), -1, false});
    }
    Register(specs);
    // The capture starts after Register, so only the error from InitializeAllTypes is counted.
    LogCapture log;
    m_Registry.InitializeAllTypes();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    EXPECT_EQ(0u, m_Registry.GetRuntimeTypeCount());
    EXPECT_EQ(uint32_t(Type::kUndefinedRuntimeTypeIndex), m_Records[0].GetRuntimeTypeIndex());
}

namespace
{
// Each callback appends a label carrying the class ID it belongs to, so the recorded list shows
// which ID ran when.
std::vector<std::string> s_TypeRegistryCalls;
void InitA() { s_TypeRegistryCalls.push_back("init 7"); }
void InitB() { s_TypeRegistryCalls.push_back("init 30"); }
void PostB() { s_TypeRegistryCalls.push_back("post 30"); }
void CleanA() { s_TypeRegistryCalls.push_back("clean 7"); }
void CleanB() { s_TypeRegistryCalls.push_back("clean 30"); }
}

// Classes are registered as 30, 7, 12. Initialization runs in ascending ID (7 then 30),
// post-initialization runs only where a callback exists, and cleanup runs in descending ID (30
// then 7). Class 12 has no callbacks and adds nothing.
TEST(TypeRegistry, ClassFunctionsRunInClassIDOrder)
{
    TypeRegistry registry;
    Type records[3];
    const int32_t ids[] = {30, 7, 12};
    const TypeCallback inits[] = {&InitB, &InitA, nullptr};
    const TypeCallback posts[] = {&PostB, nullptr, nullptr};
    const TypeCallback cleans[] = {&CleanB, &CleanA, nullptr};
    for (int i = 0; i < 3; ++i)
    {
        TypeRegistrationDesc desc;
        desc.init.className = i == 0 ? "B" : i == 1 ? "A" : "C";
        desc.init.persistentTypeID = ids[i];
        desc.type = &records[i];
        desc.initializeClass = inits[i];
        desc.postInitializeClass = posts[i];
        desc.cleanupClass = cleans[i];
        registry.RegisterType(desc);
    }
    // The list is global, so it is emptied just before the calls whose order is checked.
    s_TypeRegistryCalls.clear();
    registry.InitializeAllClasses();
    registry.PostInitializeAllClasses();
    registry.CleanupAllClasses();
    const std::vector<std::string> expected = {"init 7", "init 30", "post 30", "clean 30", "clean 7"};
    EXPECT_EQ(expected, s_TypeRegistryCalls);
}

// The global registry holds the engine classes. Object sits at index 0 with ID 0 and no factory,
// and EditorExtension at index 1 with ID 18. NamedObject is abstract, has ID 130 and has
// EditorExtension as its base.
TEST(TypeRegistry, EngineClassesStartWithObjectAndEditorExtension)
{
    TypeRegistry& registry = TypeRegistry::Get();
    EXPECT_EQ(0u, TypeOf<Object>()->GetRuntimeTypeIndex());
    EXPECT_EQ(1u, TypeOf<EditorExtension>()->GetRuntimeTypeIndex());
    EXPECT_EQ(TypeOf<Object>(), registry.FindTypeByPersistentID(0));
    EXPECT_EQ(TypeOf<EditorExtension>(), registry.FindTypeByPersistentID(18));
    EXPECT_EQ(TypeOf<NamedObject>(), registry.FindTypeByPersistentID(130));
    EXPECT_EQ(TypeOf<EditorExtension>(), TypeOf<NamedObject>()->GetBaseClass());
    EXPECT_TRUE(TypeOf<NamedObject>()->IsAbstract());
    EXPECT_EQ(nullptr, TypeOf<Object>()->factory);

    // The pseudo types come after the last engine class.
    const Type* intType = registry.FindTypeByName("int");
    ASSERT_NE(nullptr, intType);
    EXPECT_EQ(100000, intType->GetPersistentTypeID());
    EXPECT_EQ(0, intType->GetSize());
    EXPECT_EQ(nullptr, intType->factory);
    // The int pseudo type has a persistent ID, zero size and no factory, and lies outside Object's
    // tree. Its index starts at or after the end of Object's range, which begins at 0, and 12
    // further types follow that range in the total count.
    EXPECT_GE(intType->GetRuntimeTypeIndex(), TypeOf<Object>()->GetDescendantCount());
    EXPECT_EQ(TypeOf<Object>()->GetDescendantCount() + 12, registry.GetRuntimeTypeCount());
    EXPECT_FALSE(intType->IsDerivedFrom(TypeOf<Object>()));
}

// Name lookup is case sensitive by default. With a second argument of 1 the lowercase spelling
// still finds NamedObject; with 2 it does not. A null name and an unknown ID both give null.
TEST(TypeRegistry, LookupsByNameAndUnknownNumbers)
{
    TypeRegistry& registry = TypeRegistry::Get();
    EXPECT_EQ(TypeOf<NamedObject>(), registry.FindTypeByName("NamedObject"));
    EXPECT_EQ(nullptr, registry.FindTypeByName("namedobject"));
    EXPECT_EQ(TypeOf<NamedObject>(), registry.FindTypeByName("namedobject", 1));
    EXPECT_EQ(nullptr, registry.FindTypeByName("namedobject", 2));
    EXPECT_EQ(nullptr, registry.FindTypeByName(nullptr));
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentID(424242));

    // TypeOf on a class that was never registered gives a record named [UNREGISTERED] with ID -1
    // and size -1.
    const Type* unregistered = TypeOf<BaseClassesTestUnregistered>();
    EXPECT_STREQ("[UNREGISTERED]", unregistered->GetName());
    EXPECT_EQ(-1, unregistered->GetPersistentTypeID());
    EXPECT_EQ(-1, unregistered->GetSize());
}

// GetTypeOrPlaceholder gives the same placeholder for an unknown ID on every call. The placeholder
// carries the requested ID, size -1, no factory and no runtime index, yet FindTypeByPersistentID
// still reports the ID as unknown.
TEST(TypeRegistry, PlaceholdersAreMadeOnceAndSharedAcrossThreads)
{
    TypeRegistry& registry = TypeRegistry::Get();
    const Type* placeholder = registry.GetTypeOrPlaceholder(31337);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_STREQ("[UNREGISTERED]", placeholder->GetName());
    EXPECT_STREQ("", placeholder->GetNamespace());
    EXPECT_EQ(31337, placeholder->GetPersistentTypeID());
    EXPECT_EQ(-1, placeholder->GetSize());
    EXPECT_EQ(nullptr, placeholder->factory);
    EXPECT_EQ(uint32_t(Type::kUndefinedRuntimeTypeIndex), placeholder->GetRuntimeTypeIndex());
    EXPECT_EQ(placeholder, registry.GetTypeOrPlaceholder(31337));
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentID(31337));

    // Four threads ask for the same 200 fresh IDs at once. Every thread must get the same pointer
    // for each ID, so exactly one placeholder is made per ID.
    const int kThreads = 4;
    const int kNumbers = 200;
    // Each thread writes only its own pre-sized row, so the result table needs no locking.
    std::vector<std::vector<const Type*>> seen(kThreads, std::vector<const Type*>(kNumbers));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&registry, &seen, t]() {
            for (int i = 0; i < kNumbers; ++i)
                seen[t][i] = registry.GetTypeOrPlaceholder(40000 + i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kNumbers; ++i)
    {
        EXPECT_EQ(40000 + i, seen[0][i]->GetPersistentTypeID());
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0][i], seen[t][i]);
    }
}
