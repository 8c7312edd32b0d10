// The sound kit: our software mixer behind the object model the engine's
// audio code is written against (System, Sound, Channel, ChannelGroup, DSP,
// DSPConnection, Reverb), with its result codes and their texts. Output goes
// to OpenAL Soft, or to our no-sound and WAV outputs (SoundOutput.h); sounds
// decode from WAV (ours), Ogg Vorbis, MPEG and tracker modules.
//
// Threading: the public calls are made from the main thread (callbacks may
// call back in). The system runs a mixer thread (real-time outputs) and a
// stream/loader thread (streams, non-blocking opens); engine code runs on
// them only in memory, file, PCM and DSP callbacks, never under a lock that
// main-thread calls take. End and system callbacks come inside
// System::update; Channel::stop delivers the end callback before returning.
//
// Limits: 1-8 channels and 1-192000 Hz per sound; output up to 8 channels;
// voices up to init's count, of which setSoftwareChannels' count are mixed
// (the least audible of the rest go virtual: they advance unmixed).
//
//   SoundSystem::System* system = nullptr;
//   SoundSystem::System_Create(&system);
//   system->init(512, 0, nullptr);
//   SoundSystem::Sound* sound = nullptr;
//   system->createSound("tone.wav", SoundSystem::kModeCreateSample, nullptr, &sound);
//   SoundSystem::Channel* channel = nullptr;
//   system->playSound(SoundSystem::kChannelFree, sound, false, &channel);
//   ... system->update() once per frame ...
//   sound->release();
//   system->release();
#pragma once

#include "Platform/SoundSystem/Channel.h"
#include "Platform/SoundSystem/ChannelGroup.h"
#include "Platform/SoundSystem/DSP.h"
#include "Platform/SoundSystem/DSPConnection.h"
#include "Platform/SoundSystem/Reverb.h"
#include "Platform/SoundSystem/Sound.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundTypes.h"
#include "Platform/SoundSystem/System.h"
