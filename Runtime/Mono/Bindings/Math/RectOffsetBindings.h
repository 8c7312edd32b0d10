// Native functions behind MiruxEngine.RectOffset: four integer offsets
// (left, right, top, bottom) in a record the script object owns through its
// first field, and the rectangles grown or shrunk by them. Cleanup frees the
// record and clears the field, so a later use raises "GetRef" and a second
// clean-up does nothing.
//
// Errors: a null object or record raises NullReferenceException "GetRef".
//
// Threading: main thread, except Cleanup, which the finalizer thread runs
// once nothing else can reach the script object or its record.
#pragma once

#include <cstdint>

struct RectOffsetRecord
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

void Register_MiruxEngine_RectOffset_Init();
void Register_MiruxEngine_RectOffset_Cleanup();
void Register_MiruxEngine_RectOffset_get_left();
void Register_MiruxEngine_RectOffset_set_left();
void Register_MiruxEngine_RectOffset_get_right();
void Register_MiruxEngine_RectOffset_set_right();
void Register_MiruxEngine_RectOffset_get_top();
void Register_MiruxEngine_RectOffset_set_top();
void Register_MiruxEngine_RectOffset_get_bottom();
void Register_MiruxEngine_RectOffset_set_bottom();
void Register_MiruxEngine_RectOffset_get_horizontal();
void Register_MiruxEngine_RectOffset_get_vertical();
void Register_MiruxEngine_RectOffset_INTERNAL_CALL_Add();
void Register_MiruxEngine_RectOffset_INTERNAL_CALL_Remove();
