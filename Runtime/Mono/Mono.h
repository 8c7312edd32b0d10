// The scripting room: the embedded Mono runtime (the Boehm build), script
// components and the native side of the engine's script API.
//
// Where each kind of file goes:
//   Runtime/Mono/              this header and what every part uses: the
//                              runtime's handle types, the binding convention
//                              and the test support shared by the room's tests.
//   Runtime/Mono/Bridge/       the runtime bridge: start and stop, calls into
//                              scripts, exceptions, class lookup, wrappers of
//                              engine objects, the script manager, the method
//                              cache, main-thread tasks, the core class table.
//   Runtime/Mono/Components/   script components and script assets with their
//                              messages: MonoBehaviour, MonoScript and its
//                              cache, coroutines, SendMessage and queued
//                              messages, invokable calls, TextAsset.
//   Runtime/Mono/Serialization/ script fields in the engine's transfers.
//   Runtime/Mono/ManagedChecks/ the C# side of the host test.
//   Runtime/Mono/Bindings/<Family>/ the natives behind a family of C#
//                              classes, each binding beside its tests. A
//                              binding is found from the C# class it serves:
//     Core/        Object, Component, Behaviour, GameObject, Transform,
//                  RectTransform, MonoBehaviour, ScriptableObject, Coroutine,
//                  LayerMask, SortingLayer
//     Math/        Vector3, Quaternion, Matrix4x4, Random, AnimationCurve,
//                  Gradient, RectOffset
//     Time/        Time
//     Input/       Input, Gyroscope, TouchScreenKeyboard
//     Scene/       SceneManagement.Scene, SceneManager, SceneUtility,
//                  AsyncOperation
//     Resources/   Resources, TextAsset
//     Application/ Application, PlayerPrefs, PlayerConnectionInternal,
//                  iOS notifications (and, from C#, the player's bindings)
//     Debug/       Debug, DebugLogHandler, MiruxLogWriter
//     Platform/    AndroidJNI, AndroidJNIHelper and the other absent platforms
//   A new binding goes into the family of its C# class; a class of a new
//   family gets a new folder named after it (Rendering/, Shaders/, …).
//   A feature module's bindings stay in its module (Modules/Audio,
//   Modules/GameCenter), and an engine room's natives that need nothing of
//   the runtime may stay in their room (Runtime/Player/PlayerBindings).
//
// Threading: the runtime is started and stopped on the main thread; any
// thread that calls scripts attaches first (ScriptingAttachThreadScope).
// Natives run on the thread of the calling script code.
//
// Limits: the runtime starts once per process (it cannot start again after
// its clean-up), so tests boot it once and never shut it down.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
