// Unloading assets no longer in use: a mark-and-sweep over the
// instance-identifier map. Roots are the scene's components, objects whose
// hide flags hold 32 (keep), the global managers, what loaded asset bundles
// keep alive, whatever services report through
// GlobalCallbacks::markObjectsInUse and, when scripts are included,
// everything the script heap reaches. References are followed by fast paths
// for game objects and transforms, and for every other class through its
// reference-remapping pass. Unmarked candidates are deleted in batches of at
// most 256 on the "BatchDeleteObjects" thread.
//
// Game objects and transforms not stored in a file, and asset bundles, are
// never unloaded. Nothing is ever loaded by the collection: references to
// objects not in memory are ignored.
//
// Script reachability belongs to the scripting bridge, which fills the
// UnusedAssetScripting slot; while the slot is null, script components are
// followed through their reference-remapping pass and the script heap adds
// no root.
//
// Threading: main thread only; no loading may publish objects meanwhile
// (reported as an error when it happens).
//
//   UnloadUnusedAssetsImmediate(true);
#pragma once

#include <cstdint>

#include "Runtime/Interfaces/IUnusedAssetCollector.h"

class Object;
class Type;
class UnusedAssetScan;

// What the scripting bridge contributes to the collection.
class UnusedAssetScripting
{
public:
    virtual ~UnusedAssetScripting() {}

    // Starts the script heap's liveness pass; every native object behind a
    // script object found is reported to the scan. Pauses the memory
    // manager's background work until LivenessEnd.
    virtual void LivenessBegin(UnusedAssetScan& scan) = 0;
    // A script component being visited: marks its script asset and runs the
    // liveness pass from its script instance and the objects its handles hold.
    virtual void LivenessFromScriptComponent(Object& component, UnusedAssetScan& scan) = 0;
    // What static fields reach.
    virtual void LivenessFromStatics(UnusedAssetScan& scan) = 0;
    virtual void LivenessEnd() = 0;
    // Runs the destruction callbacks of a script component about to be
    // unloaded (once per script instance).
    virtual void RunDestructionCallbacks(Object& component) = 0;
};

// Null until the scripting bridge starts.
UnusedAssetScripting* GetUnusedAssetScripting();
void SetUnusedAssetScripting(UnusedAssetScripting* scripting);

void UnloadUnusedAssetsImmediate(bool includeScripts);

// Marks the object behind the identifier for the collection running with
// this scan; the fast paths of other classes call it.
void MarkReachableInstanceID(int32_t instanceID, UnusedAssetScan& collector);

// The attribute type a class lists in its type record's attributes when its
// objects hold no object reference: they are kept when reached but never
// followed.
const Type* GetNoReferencesAttributeType();
// Rebuilds the no-traversal set from the registry (engine start, after
// every class is registered); the first collection builds it when nobody did.
void BuildUnusedAssetNoTraversalSet();

// The collection as the loading layer's IUnusedAssetCollector slot reaches it.
IUnusedAssetCollector& GetUnusedAssetCollector();
