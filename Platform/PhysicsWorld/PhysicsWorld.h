// The physics world: the rigid-body kit the engine's physics module calls,
// as a layer of our own over Bullet 3 (single precision). It offers the
// kit's objects — foundation, physics, scenes, static and dynamic actors,
// shapes of primitive geometries and of convex and triangle meshes, a
// cooker with our own cooked mesh format, materials, filter data with a
// filter shader, an event callback for contacts, triggers and broken
// joints, kinematic targets, a mass frame per body, sleep, fixed and
// distance joints, capsule character controllers, and bounds and rays
// against one geometry — and the calls the engine makes on them.
//
// Threading: every call on one thread at a time (the engine's main
// thread). Bullet steps on the thread that calls Scene::Simulate; the
// filter shader and the allocator run there too.
//
// Limits: one foundation and one physics object at a time (Bullet's
// allocator hooks are process-wide). Setters refuse non-finite values
// through the error callback and keep the old value, because Bullet would
// spread a NaN through a whole island. Triangle meshes collide only on
// static and kinematic actors. Joints break by the force and torque of
// each step; character controllers move by convex sweeps. Contact and
// trigger reports are found by comparing each shape pair's contacts after
// a step with the step before.
//
//   Foundation* foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
//   Physics* physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
//   SceneDesc desc;
//   desc.gravity = Vec3(0, -9.81f, 0);
//   desc.filterShader = &MyFilter;
//   desc.cpuDispatcher = &dispatcher;
//   Scene* scene = physics->CreateScene(desc);
//   RigidDynamic* ball = physics->CreateRigidDynamic(Pose(Vec3(0, 3, 0)));
//   ball->AttachShape(*physics->CreateShape(SphereGeometry(0.5f), *material));
//   scene->AddActor(*ball);
//   scene->Simulate(0.02f);
//   scene->FetchResults(true);
#pragma once

#include "Platform/PhysicsWorld/CapsuleController.h"
#include "Platform/PhysicsWorld/ControllerManager.h"
#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/Cooking.h"
#include "Platform/PhysicsWorld/CookedMeshFormat.h"
#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/GeometryQuery.h"
#include "Platform/PhysicsWorld/Joint.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Platform/PhysicsWorld/RigidActor.h"
#include "Platform/PhysicsWorld/RigidBodyExt.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/Scene.h"
#include "Platform/PhysicsWorld/Shape.h"
#include "Platform/PhysicsWorld/SimulationEventCallback.h"
#include "Platform/PhysicsWorld/Stream.h"
#include "Platform/PhysicsWorld/Tasks.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"
