// The shell layer: our own window, views, view controllers, screens,
// application state and notification centre, offering the operations the
// application shell calls in place of a phone platform's. Headless: sizes
// and rotations are simulated (ShellWindow::SimulateRotation,
// ShellScreen::Connect) so the shell's logic runs in tests.
//
// Threading: main thread only. Limits: no drawing; views are rectangles;
// the bundle information holds text values only.
//
//   ShellWindow window(ShellScreen::Main().GetWidth(), ShellScreen::Main().GetHeight());
//   window.SetRootViewController(&controller);
//   window.MakeKeyAndVisible();          // the controller appears
//   window.SimulateRotation(3);          // the device turns to landscape
#pragma once

#include "Platform/Shell/AffineTransform.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellBundle.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellTransitionCoordinator.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellViewController.h"
#include "Platform/Shell/ShellWindow.h"
