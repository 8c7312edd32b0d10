#include "artifacts/generated/RegisterAllInternalCalls.h"

void RegisterAllInternalCalls()
{
    // Empty until the script API lands: each script-side class then adds its
    // bindings here, the classes in ascending case-insensitive name order.
}
