// The runtime under the leak checker: native blocks that only script
// objects point to count as held, blocks nothing points to still leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include "Runtime/Mono/Bridge/ScriptingRuntime.h"

namespace
{
// Addresses kept where the checker does not take them for pointers.
const uintptr_t kHidden = 0x5A5A5A5A5A5A5A5Aull;

struct HeldBlock
{
    uintptr_t hiddenAddress;
    uint32_t handle;
};

// Made in frames of their own, gone before the checks scan the stack.
__attribute__((noinline)) HeldBlock HoldBlockInScriptArray()
{
    void* block = std::malloc(48);
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_intptr_class(), 1);
    mono_array_set(array, void*, 0, block);
    return HeldBlock{ reinterpret_cast<uintptr_t>(block) ^ kHidden, mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 0) };
}

__attribute__((noinline)) uintptr_t DropBlock()
{
    return reinterpret_cast<uintptr_t>(std::malloc(40)) ^ kHidden;
}

TEST(ScriptingLeakCheckTest, BlocksOnlyScriptObjectsHoldAreNotLeaksAndOthersStillAre)
{
    ASSERT_TRUE(IsScriptingInitialized());
    const HeldBlock held = HoldBlockInScriptArray();
    const uintptr_t dropped = DropBlock();
    RegisterScriptingHeapWithLeakChecker();
    EXPECT_NE(0, __lsan_do_recoverable_leak_check()) << "a block nothing points to";
    std::free(reinterpret_cast<void*>(dropped ^ kHidden));
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "a block a script array holds";

    mono_gchandle_free(held.handle);
    std::free(reinterpret_cast<void*>(held.hiddenAddress ^ kHidden));
}
}
#endif
