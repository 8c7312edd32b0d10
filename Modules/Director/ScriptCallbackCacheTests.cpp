/*
 * Tests ScriptCallbackCache against a fake class tree in which each class is a record holding a
 * parent, a generic bit and a map of the method names it declares. The fixture builds object ←
 * behaviour ← user ← derived and object ← behaviour ← empty, with behaviour as the stop class. The
 * tests check code numbering, inherited callbacks, exclusion of the stop class's own methods, the
 * −1 of a class without callbacks, generation changes on Clear, and generic classes sharing an
 * entry.
 */
#include "Modules/Director/ScriptCallbackCache.h"

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace
{
// A fake class tree: classes are addresses of these records, methods the
// addresses of their names' entries.
struct CallbackCacheTestsClass
{
    CallbackCacheTestsClass* parent;
    bool generic;
    // A method's identity is the address of its map value, so two classes declaring the same name
    // still yield different methods.
    std::map<std::string, int> methods;
};

CallbackCacheTestsClass* CallbackCacheTestsCast(ScriptingClass* klass)
{
    return reinterpret_cast<CallbackCacheTestsClass*>(klass);
}

ScriptingClass* CallbackCacheTestsParent(ScriptingClass* klass)
{
    return reinterpret_cast<ScriptingClass*>(CallbackCacheTestsCast(klass)->parent);
}

bool CallbackCacheTestsIsGeneric(ScriptingClass* klass)
{
    return CallbackCacheTestsCast(klass)->generic;
}

ScriptingMethod* CallbackCacheTestsFind(ScriptingClass* klass, const char* name)
{
    auto& methods = CallbackCacheTestsCast(klass)->methods;
    auto found = methods.find(name);
    // Returns null for a name the class does not declare itself, matching what findOwnMethod must
    // do.
    return found == methods.end() ? nullptr : reinterpret_cast<ScriptingMethod*>(&found->second);
}

const ScriptCallbackClassQueries kCallbackCacheTestsQueries = {CallbackCacheTestsParent, CallbackCacheTestsIsGeneric, CallbackCacheTestsFind};

ScriptingClass* CallbackCacheTestsAsClass(CallbackCacheTestsClass& c)
{
    return reinterpret_cast<ScriptingClass*>(&c);
}

class ScriptCallbackCacheTest : public ::testing::Test
{
protected:
    ScriptCallbackCacheTest() : cache(kCallbackCacheTestsQueries)
    {
        // object is the root, with a null parent, so every walk ends there at the latest.
        object = {nullptr, false, {}};
        // The base class's own virtual methods never count.
        behaviour = {&object, false, {{"PrepareFrame", 0}, {"OnGraphStart", 0}}};
        user = {&behaviour, false, {{"ProcessFrame", 1}}};
        derived = {&user, false, {{"OnPlayableCreate", 2}}};
        empty = {&behaviour, false, {}};
        cache.SetStopClass(CallbackCacheTestsAsClass(behaviour));
    }

    CallbackCacheTestsClass object, behaviour, user, derived, empty;
    ScriptCallbackCache cache;
};
}

TEST_F(ScriptCallbackCacheTest, CodesNameEntriesByIndexAndGenerationAndBaseMethodsAreFound)
{
    const int16_t userCode = cache.Resolve(CallbackCacheTestsAsClass(user));
    // user is the first class resolved, so it takes entry index 0 and its code is (0 + 1) × 4 + 0.
    EXPECT_EQ(1 * 4 + 0, userCode);
    const int16_t derivedCode = cache.Resolve(CallbackCacheTestsAsClass(derived));
    EXPECT_EQ(2 * 4 + 0, derivedCode);
    EXPECT_EQ(userCode, cache.Resolve(CallbackCacheTestsAsClass(user))) << "cached";

    const ScriptCallbackEntry& entry = cache.Get(derivedCode);
    // derived's entry takes OnPlayableCreate from derived itself and ProcessFrame from user,
    // because the walk goes on up to the stop class.
    EXPECT_EQ(CallbackCacheTestsFind(CallbackCacheTestsAsClass(derived), "OnPlayableCreate"), entry.methods[kScriptOnPlayableCreate]);
    EXPECT_EQ(CallbackCacheTestsFind(CallbackCacheTestsAsClass(user), "ProcessFrame"), entry.methods[kScriptProcessFrame]);
    EXPECT_EQ(nullptr, entry.methods[kScriptPrepareFrame]) << "the stop class's own method is not a callback";
    EXPECT_EQ(nullptr, entry.methods[kScriptOnGraphStart]);
}

TEST_F(ScriptCallbackCacheTest, AClassWithoutCallbacksIsMinusOneAndUnknownCodesGiveTheEmptyEntry)
{
    EXPECT_EQ(-1, cache.Resolve(CallbackCacheTestsAsClass(empty)));
    // −1 and 0 fail the code check, 5 names generation 1 while the cache is at 0, and 36 points to
    // slot (36 >> 2) − 1 = 8 of a table that holds no such entry.
    for (int16_t code : {int16_t(-1), int16_t(0), int16_t(5), int16_t(4 * 9)})
    {
        for (ScriptingMethod* m : cache.Get(code).methods)
            EXPECT_EQ(nullptr, m) << code;
    }
}

TEST_F(ScriptCallbackCacheTest, ClearingAdvancesTheGenerationSoOldCodesResolveToNothing)
{
    const int16_t old = cache.Resolve(CallbackCacheTestsAsClass(user));
    cache.Clear();
    EXPECT_EQ(1, cache.GetGeneration());
    // The old code 4 carries generation 0, while the cache is now at generation 1.
    EXPECT_EQ(nullptr, cache.Get(old).methods[kScriptProcessFrame]);
    const int16_t fresh = cache.Resolve(CallbackCacheTestsAsClass(user));
    // The entries were emptied, so user again takes index 0, now with generation 1.
    EXPECT_EQ(1 * 4 + 1, fresh);
    EXPECT_NE(nullptr, cache.Get(fresh).methods[kScriptProcessFrame]);

    for (int i = 0; i < 3; i++)
        cache.Clear();
    // One clear plus three more makes 4, which wraps to 0.
    EXPECT_EQ(0, cache.GetGeneration()) << "two bits";
}

TEST_F(ScriptCallbackCacheTest, GenericClassesShareTheEntryOfTheirFirstPlainBase)
{
    // Both generic classes key on user, their first plain base, so they share its entry; resolving
    // user afterwards finds that same entry.
    CallbackCacheTestsClass genericA = {&user, true, {}};
    CallbackCacheTestsClass genericB = {&user, true, {}};
    const int16_t a = cache.Resolve(CallbackCacheTestsAsClass(genericA));
    EXPECT_EQ(a, cache.Resolve(CallbackCacheTestsAsClass(genericB)));
    EXPECT_EQ(a, cache.Resolve(CallbackCacheTestsAsClass(user)));
    // That is the first entry of generation 0: (0 + 1) × 4 + 0.
    EXPECT_EQ(4, a);
}
