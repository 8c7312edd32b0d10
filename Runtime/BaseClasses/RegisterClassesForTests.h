// Class registration for test executables, benchmarks and fuzz targets: the
// classes given, in order (bases first), then every type initialized, as the
// engine's class registration would. Main thread, once per process. No test
// framework here, so benchmarks and fuzz targets can include it.
//
//     RegisterObjectModelForTests<EditorExtension, NamedObject, MyAsset>();
#pragma once

#include "Runtime/BaseClasses/TypeRegistry.h"

template<class... Classes>
void RegisterClassesForTests()
{
    TypeRegistry& registry = TypeRegistry::Get();
    (Classes::RegisterClass(registry), ...);
    registry.InitializeAllTypes();
}

// The same, for a process that has registered nothing yet: the non-object
// types first.
template<class... Classes>
void RegisterObjectModelForTests()
{
    TypeRegistry::Get().RegisterNonObjectTypes();
    RegisterClassesForTests<Classes...>();
}
