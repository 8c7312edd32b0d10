// The application bundle's information keys, read from the file "Info.json"
// beside the Data folder (in the bundle path) into ShellBundle::Main() at
// launch.
//
// The file is one JSON object whose member names are the keys, as
// { "UIStatusBarHidden": true, "UISupportedInterfaceOrientations":
//   ["UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"] }.
// Values: a string as it is; true/false as "true"/"false"; a number as its
// text; an array of strings as its items joined by ",". Anything else (null,
// an object, an array holding other values or an item holding a comma or a
// blank), a file larger than 1 MiB or text that is not such an object is
// malformed: the error is logged naming the file and nothing is set.
//
// Threading: main thread (ShellBundle is main-thread only).
//
//   LoadBundleInfo(GetBundleInfoPath().c_str());   // at launch
//   if (ShellBundle::Main().GetInfoBool("UIStatusBarHidden")) ...
#pragma once

#include <string>

class ShellBundle;

// "Info.json".
extern const char* const kBundleInfoFileName;

// The bundle path joined with kBundleInfoFileName; empty without a bundle path.
std::string GetBundleInfoPath();

// Reads the file into the bundle, adding or replacing its keys. A missing
// file is fine and sets nothing (true). False, with the error logged and no
// key set, when the file cannot be read or is malformed.
bool LoadBundleInfo(const char* path, ShellBundle& bundle);
bool LoadBundleInfo(const char* path);
