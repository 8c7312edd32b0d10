// Native functions behind the script classes MiruxEngine.PlayerPrefs (over
// the preferences of Runtime/Misc/PlayerPrefs.h) and
// MiruxEngine.PlayerConnectionInternal (no editor connection exists in this
// player: never connected, sends nothing). Also the listeners that hear of a
// deletion of every preference: called with false before it and with true
// after it, so they can keep what they need; then the preferences are saved.
// One registrar per script-side name; RegisterAllInternalCalls calls them.
//
// Threading: main thread.
#pragma once

#include "Runtime/Misc/CallbackArray.h"

typedef CallbackArray<void(bool)> PlayerPrefsDeleteAllListeners;
PlayerPrefsDeleteAllListeners& GetPlayerPrefsDeleteAllListeners();

// The listeners before, the deletion, the listeners after, the save.
void DeleteAllPlayerPrefsWithListeners();

void Register_MiruxEngine_PlayerPrefs_TrySetInt();
void Register_MiruxEngine_PlayerPrefs_TrySetFloat();
void Register_MiruxEngine_PlayerPrefs_TrySetSetString();
void Register_MiruxEngine_PlayerPrefs_GetInt();
void Register_MiruxEngine_PlayerPrefs_GetFloat();
void Register_MiruxEngine_PlayerPrefs_GetString();
void Register_MiruxEngine_PlayerPrefs_HasKey();
void Register_MiruxEngine_PlayerPrefs_DeleteKey();
void Register_MiruxEngine_PlayerPrefs_DeleteAll();
void Register_MiruxEngine_PlayerPrefs_Save();
void Register_MiruxEngine_PlayerConnectionInternal_IsConnected();
void Register_MiruxEngine_PlayerConnectionInternal_RegisterInternal();
void Register_MiruxEngine_PlayerConnectionInternal_SendMessage();
void Register_MiruxEngine_PlayerConnectionInternal_DisconnectAll();
