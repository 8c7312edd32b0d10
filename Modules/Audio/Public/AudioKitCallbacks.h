// What the audio manager installs in the sound kit: its memory goes to the
// engine allocator under the kit's labels, and its files open through the
// engine's file system (so sounds inside the data archive read like files).
//
// Threading: called on whatever kit thread needs memory or bytes; they touch
// no manager state.
#pragma once

#include "Platform/SoundSystem/SoundTypes.h"
#include "Runtime/Allocator/MemoryLabels.h"

MemLabelIdentifier AudioKitMemoryLabel(SoundSystem::MemoryType type);
void* AudioKitAlloc(unsigned int size, SoundSystem::MemoryType type, const char* source);
void* AudioKitRealloc(void* pointer, unsigned int size, SoundSystem::MemoryType type, const char* source);
void AudioKitFree(void* pointer, SoundSystem::MemoryType type, const char* source);

SoundSystem::Result AudioKitFileOpen(const char* name, unsigned int* fileSize, void** handle, void** userData);
SoundSystem::Result AudioKitFileClose(void* handle, void* userData);
SoundSystem::Result AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
SoundSystem::Result AudioKitFileSeek(void* handle, unsigned int position, void* userData);
