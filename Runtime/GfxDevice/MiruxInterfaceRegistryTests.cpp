/*
 * Checks the registry through the table GetMiruxInterfaces returns. The engine's own interfaces
 * are present, and the split lookup finds the same table as the whole identifier. A lookup that
 * matches only one half, or has the halves swapped, finds nothing. A repeated registration keeps
 * the first table, while a neighbouring identifier gets its own.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsInterface.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsMetalInterface.h"

namespace
{
TEST(MiruxInterfaceRegistryTest, TheEngineInterfacesAreThereAndOthersAreNull)
{
    MiruxInterfaces* interfaces = GetMiruxInterfaces();
    void* graphics = interfaces->GetInterface(kMiruxGraphicsInterfaceGUID);
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(graphics, interfaces->GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    EXPECT_NE(nullptr, interfaces->GetInterfaceSplit(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull));
    // Both halves must match; the halves swapped name nothing.
    EXPECT_EQ(nullptr, interfaces->GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0));
    EXPECT_EQ(nullptr, interfaces->GetInterfaceSplit(0x8C5AD4926EB17B11ull, 0x7CBA0A9CA4DDB544ull));
}

TEST(MiruxInterfaceRegistryTest, RegisteringAnIdentifierTwiceKeepsTheFirstTable)
{
    MiruxInterfaces* interfaces = GetMiruxInterfaces();
    int first = 0;
    int second = 0;
    const MiruxInterfaceGUID guid = { 0x1111, 0x2222 };
    interfaces->RegisterInterface(guid, &first);
    // Made through the split form, which shows both forms share one map.
    interfaces->RegisterInterfaceSplit(0x1111, 0x2222, &second);
    EXPECT_EQ(&first, interfaces->GetInterface(guid));
    // A neighbour in the order is a different identifier.
    interfaces->RegisterInterfaceSplit(0x1111, 0x2223, &second);
    EXPECT_EQ(&second, interfaces->GetInterfaceSplit(0x1111, 0x2223));
    EXPECT_EQ(&first, interfaces->GetInterfaceSplit(0x1111, 0x2222));
}
}
