// The preference bindings called from C#, over a store of a small size
// limit, so that it refuses values.
#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include "Platform/Device/UserDefaults.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
class PlayerPrefsBindingsTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // Never synchronised: the path only names the store.
        m_Store.reset(new UserDefaults("/nonexistent/mirux-prefs-" + std::to_string(getpid()) + ".defaults", 100));
        SetPlayerPrefsStore(m_Store.get());
    }
    void TearDown() override
    {
        SetPlayerPrefsStore(nullptr);
        m_Store.reset();
        BindingTest::TearDown();
    }

    std::unique_ptr<UserDefaults> m_Store;
};
}

TEST_F(PlayerPrefsBindingsTest, MissingAndMismatchedKeysGiveTheReadsDefault)
{
    RunCheck("PrefsChecks", "MissingAndMismatchedKeysGiveTheDefaults");
}

TEST_F(PlayerPrefsBindingsTest, EverySetterRaisesWhenTheStoreRefusesAndTheOldValueStays)
{
    RunCheck("PrefsChecks", "ARefusingStoreMakesEverySetterRaise");
}
