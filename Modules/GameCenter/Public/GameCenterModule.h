// The social platform's module: on module creation it fills player-loop
// slot 111 with the delivery of one queued game-service answer per frame;
// on destruction, before the script runtime goes, it shuts the social
// platform down (GameCenter::Shutdown), so the process can end.
//
// Threading: main thread, at start-up.
//
//   RegisterGameCenterModule();     // from the generated module list
#pragma once

// The module's registrar, run by the generated module list.
void RegisterGameCenterModule();
