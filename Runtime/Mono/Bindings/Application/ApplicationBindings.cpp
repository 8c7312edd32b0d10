/*
 * Binds the script method Application.OpenURL to the system URL opener. The script string is
 * converted to a core string first.
 */
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.h"

#include "Runtime/Misc/OpenURL.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
void Application_OpenURL(ScriptingString* url)
{
    OpenURLWithSystem(ScriptingStringToCoreString(url));
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_OpenURL, "MiruxEngine.Application::OpenURL", Application_OpenURL)
