// Registers a test executable's made-up classes (and the engine classes they
// derive from) with the process registry before the first test, then
// initializes every type, as the engine's class registration would. Classes
// register in the order given, bases first. Main thread, before any test.
//
//     ::testing::Environment* const s_MyEnvironment =
//         ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<NamedObject, MyTestAsset>);
//
// An environment with more to set up calls RegisterClassesForTests<...>() itself.
#pragma once

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/RegisterClassesForTests.h"

template<class... Classes>
class TestClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterClassesForTests<Classes...>(); }
};
