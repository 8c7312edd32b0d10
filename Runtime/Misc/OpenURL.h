// Opening a URL with the system: the desktop's opener ("xdg-open") is
// started directly, never through a shell, with the URL as its one
// argument. Only http, https and mailto URLs are opened; any other scheme,
// and any URL holding control characters, is refused with a warning.
//
// Threading: any thread; the opener runs on its own and is not waited for.
//
//   OpenURLWithSystem("https://example.org/help");
#pragma once

#include "Runtime/Containers/CoreString.h"

// Whether the URL's scheme (before its first ":", any case) is http, https
// or mailto and the text holds no control character.
bool IsURLAllowedToOpen(const core::string& url);
// False (with the warning "OpenURL: refused ..." or the system's reason)
// when nothing was started.
bool OpenURLWithSystem(const core::string& url);

// Starts `program` with the one argument; tests install their own.
typedef bool (*URLOpenerLauncher)(const char* program, const char* url);
void SetURLOpenerLauncher(URLOpenerLauncher launcher);
