/*
 * Binds the script PlayerPrefs methods to the native store. Each binding converts script strings
 * to core strings and maps the store's success flags to script booleans. Deleting all keys goes
 * through a function-local listener list, which is told before and after the keys are removed. The
 * PlayerConnectionInternal entries bound here report no connection and ignore every argument.
 */
#include "Runtime/Mono/Bindings/Application/PlayerPrefsBindings.h"

#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Returns whether the store accepted the value. Script code named TrySet can then see a failed
// write.
ScriptingBool PlayerPrefs_TrySetInt(ScriptingString* key, int32_t value)
{
    return ScriptingBoolFromNative(PlayerPrefs::SetInt(ScriptingStringToCoreString(key), value));
}

ScriptingBool PlayerPrefs_TrySetFloat(ScriptingString* key, float value)
{
    return ScriptingBoolFromNative(PlayerPrefs::SetFloat(ScriptingStringToCoreString(key), value));
}

ScriptingBool PlayerPrefs_TrySetSetString(ScriptingString* key, ScriptingString* value)
{
    return ScriptingBoolFromNative(PlayerPrefs::SetString(ScriptingStringToCoreString(key), ScriptingStringToCoreString(value)));
}

int32_t PlayerPrefs_GetInt(ScriptingString* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToCoreString(key), defaultValue);
}

float PlayerPrefs_GetFloat(ScriptingString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToCoreString(key), defaultValue);
}

ScriptingString* PlayerPrefs_GetString(ScriptingString* key, ScriptingString* defaultValue)
{
    const core::string value = PlayerPrefs::GetString(ScriptingStringToCoreString(key), ScriptingStringToCoreString(defaultValue));
    // The script string is built from the value's size, not by scanning for a terminator.
    return ScriptingStringNewWithLength(value.c_str(), int32_t(value.size()));
}

ScriptingBool PlayerPrefs_HasKey(ScriptingString* key)
{
    return ScriptingBoolFromNative(PlayerPrefs::HasKey(ScriptingStringToCoreString(key)));
}

void PlayerPrefs_DeleteKey(ScriptingString* key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToCoreString(key));
}

// This goes through the listener path, so script deletes notify the same listeners as native
// callers.
void PlayerPrefs_DeleteAll()
{
    DeleteAllPlayerPrefsWithListeners();
}

void PlayerPrefs_Save()
{
    PlayerPrefs::Sync();
}

// This platform has no player connection: IsConnected is always false, and the other three
// connection calls do nothing.
ScriptingBool PlayerConnectionInternal_IsConnected()
{
    return ScriptingBoolFromNative(false);
}

void PlayerConnectionInternal_RegisterInternal(ScriptingObject*)
{
}

void PlayerConnectionInternal_SendMessage(ScriptingObject*, ScriptingObject*, int32_t)
{
}

void PlayerConnectionInternal_DisconnectAll()
{
}
}

// A function-local static, created on first use and shared by every caller. Listeners added before
// the first DeleteAll are therefore seen by it.
PlayerPrefsDeleteAllListeners& GetPlayerPrefsDeleteAllListeners()
{
    static PlayerPrefsDeleteAllListeners listeners;
    return listeners;
}

// The listeners are told before and after the keys are removed, and the store is synced only after
// both notifications. Listeners therefore see the empty store before it is written.
void DeleteAllPlayerPrefsWithListeners()
{
    PlayerPrefsDeleteAllListeners& listeners = GetPlayerPrefsDeleteAllListeners();
    // False means the keys still exist; true, passed below, means they are gone.
    listeners.Invoke(false);
    PlayerPrefs::DeleteAll();
    listeners.Invoke(true);
    PlayerPrefs::Sync();
}

// Each registrar binds one script-side name to its native function. The names must match the
// script declarations exactly, including the TrySetSetString spelling.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_TrySetInt, "MiruxEngine.PlayerPrefs::TrySetInt", PlayerPrefs_TrySetInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_TrySetFloat, "MiruxEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_TrySetFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_TrySetSetString, "MiruxEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_TrySetSetString)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_GetInt, "MiruxEngine.PlayerPrefs::GetInt", PlayerPrefs_GetInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_GetFloat, "MiruxEngine.PlayerPrefs::GetFloat", PlayerPrefs_GetFloat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_GetString, "MiruxEngine.PlayerPrefs::GetString", PlayerPrefs_GetString)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_HasKey, "MiruxEngine.PlayerPrefs::HasKey", PlayerPrefs_HasKey)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_DeleteKey, "MiruxEngine.PlayerPrefs::DeleteKey", PlayerPrefs_DeleteKey)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_DeleteAll, "MiruxEngine.PlayerPrefs::DeleteAll", PlayerPrefs_DeleteAll)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerPrefs_Save, "MiruxEngine.PlayerPrefs::Save", PlayerPrefs_Save)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerConnectionInternal_IsConnected, "MiruxEngine.PlayerConnectionInternal::IsConnected",
    PlayerConnectionInternal_IsConnected)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerConnectionInternal_RegisterInternal, "MiruxEngine.PlayerConnectionInternal::RegisterInternal",
    PlayerConnectionInternal_RegisterInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerConnectionInternal_SendMessage, "MiruxEngine.PlayerConnectionInternal::SendMessage",
    PlayerConnectionInternal_SendMessage)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_PlayerConnectionInternal_DisconnectAll, "MiruxEngine.PlayerConnectionInternal::DisconnectAll",
    PlayerConnectionInternal_DisconnectAll)
