/*
 * Backs the script RectOffset with a native RectOffsetRecord held in the wrapper's cached pointer.
 * Init allocates and zeroes the record, the accessors fetch it through OffsetRecordOf, and Cleanup
 * frees it and clears the pointer. Once the lookup has raised, every accessor either returns 0 or
 * leaves its output unwritten. The script side therefore sees the exception rather than a value.
 */
#include "Runtime/Mono/Bindings/Math/RectOffsetBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// A plain float layout, so script rectangles can be read and written through a pointer.
struct ScriptRect
{
    float x;
    float y;
    float width;
    float height;
};

// Raises the NullReferenceException for a null object or record and then returns null; every
// caller checks for that null.
RectOffsetRecord* OffsetRecordOf(ScriptingObject* self)
{
    return ScriptingHolderToNativeOrThrow<RectOffsetRecord>(self);
}

// Wraps like the script side's int addition instead of overflowing.
int32_t WrappingSum(int32_t a, int32_t b)
{
    // Unsigned addition wraps modulo 2^32, so 2147483647 + 1 gives -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

void RectOffset_Init(ScriptingObject* self)
{
    // Checked before allocating, so a null object leaks no record.
    if (self == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return;
    }
    RectOffsetRecord* record = MIRUX_NEW(RectOffsetRecord, kMemScriptingNativeRuntime)();
    *record = RectOffsetRecord{ 0, 0, 0, 0 };
    ScriptingWrapperSetCachedPtr(self, record);
}

void RectOffset_Cleanup(ScriptingObject* self)
{
    RectOffsetRecord* record = static_cast<RectOffsetRecord*>(ScriptingWrapperGetCachedPtr(self));
    if (record == nullptr)
        return;
    ScriptingWrapperSetCachedPtr(self, nullptr);
    MIRUX_DELETE(record, kMemScriptingNativeRuntime);
}

// One getter per field, chosen by the member pointer given in the registrar; it returns 0 after
// the lookup has raised.
template<int32_t RectOffsetRecord::*Member>
int32_t RectOffset_Get(ScriptingObject* self)
{
    RectOffsetRecord* record = OffsetRecordOf(self);
    return record != nullptr ? record->*Member : 0;
}

// The matching setter; when the lookup fails, nothing is stored.
template<int32_t RectOffsetRecord::*Member>
void RectOffset_Set(ScriptingObject* self, int32_t value)
{
    if (RectOffsetRecord* record = OffsetRecordOf(self))
        record->*Member = value;
}

// Example: left 2147483647 and right 1 give -2147483648 instead of overflowing.
int32_t RectOffset_get_horizontal(ScriptingObject* self)
{
    RectOffsetRecord* record = OffsetRecordOf(self);
    return record != nullptr ? WrappingSum(record->left, record->right) : 0;
}

int32_t RectOffset_get_vertical(ScriptingObject* self)
{
    RectOffsetRecord* record = OffsetRecordOf(self);
    return record != nullptr ? WrappingSum(record->top, record->bottom) : 0;
}

// Grows the rectangle outward. Example: the rect (10, 10, 100, 50) with left 2, right 3, top 4 and
// bottom 5 becomes (8, 6, 105, 59).
void RectOffset_INTERNAL_CALL_Add(ScriptingObject* self, const ScriptRect* rect, ScriptRect* result)
{
    RectOffsetRecord* record = OffsetRecordOf(self);
    if (record == nullptr)
        return;
    // Each offset is added on its own in float: an int sum of two offsets could overflow.
    const float left = float(record->left), right = float(record->right), top = float(record->top), bottom = float(record->bottom);
    *result = ScriptRect{ rect->x - left, rect->y - top, left + rect->width + right, top + rect->height + bottom };
}

// Shrinks the rectangle inward: the same rect and offsets give (12, 14, 95, 41). Offsets larger
// than the size leave a negative width or height.
void RectOffset_INTERNAL_CALL_Remove(ScriptingObject* self, const ScriptRect* rect, ScriptRect* result)
{
    RectOffsetRecord* record = OffsetRecordOf(self);
    if (record == nullptr)
        return;
    const float left = float(record->left), right = float(record->right), top = float(record->top), bottom = float(record->bottom);
    *result = ScriptRect{ rect->x + left, rect->y + top, rect->width - left - right, rect->height - top - bottom };
}
}

// The getters and setters are template instances over the four fields; each registrar binds one of
// them to its script-side name.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_Init, "MiruxEngine.RectOffset::Init", RectOffset_Init)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_Cleanup, "MiruxEngine.RectOffset::Cleanup", RectOffset_Cleanup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_left, "MiruxEngine.RectOffset::get_left", RectOffset_Get<&RectOffsetRecord::left>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_set_left, "MiruxEngine.RectOffset::set_left", RectOffset_Set<&RectOffsetRecord::left>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_right, "MiruxEngine.RectOffset::get_right", RectOffset_Get<&RectOffsetRecord::right>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_set_right, "MiruxEngine.RectOffset::set_right", RectOffset_Set<&RectOffsetRecord::right>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_top, "MiruxEngine.RectOffset::get_top", RectOffset_Get<&RectOffsetRecord::top>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_set_top, "MiruxEngine.RectOffset::set_top", RectOffset_Set<&RectOffsetRecord::top>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_bottom, "MiruxEngine.RectOffset::get_bottom", RectOffset_Get<&RectOffsetRecord::bottom>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_set_bottom, "MiruxEngine.RectOffset::set_bottom", RectOffset_Set<&RectOffsetRecord::bottom>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_horizontal, "MiruxEngine.RectOffset::get_horizontal", RectOffset_get_horizontal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_get_vertical, "MiruxEngine.RectOffset::get_vertical", RectOffset_get_vertical)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_INTERNAL_CALL_Add, "MiruxEngine.RectOffset::INTERNAL_CALL_Add", RectOffset_INTERNAL_CALL_Add)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectOffset_INTERNAL_CALL_Remove, "MiruxEngine.RectOffset::INTERNAL_CALL_Remove", RectOffset_INTERNAL_CALL_Remove)
