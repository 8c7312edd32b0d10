#include "Runtime/SceneManager/SceneManagerHooks.h"

namespace
{
const SceneManagerHooks* s_SceneManagerHooks = nullptr;
}

void SetSceneManagerHooks(const SceneManagerHooks* hooks)
{
    s_SceneManagerHooks = hooks;
}

const SceneManagerHooks* GetSceneManagerHooks()
{
    return s_SceneManagerHooks;
}
