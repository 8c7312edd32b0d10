/*
 * Keeps a single process-wide cursor record in a static instance that is created lazily.
 * SetDefaultCursor creates the record on its first call, even when the texture is null, and then
 * copies the texture's instance id and the hotspot into both the current and the default cursor.
 */
#include "Runtime/Input/Cursor.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/StaticInstanceHolder.h"

namespace
{
// Mode 2: the holder creates nothing by itself; SetDefaultCursor does on first use.
const int kCursorCreateOnFirstUse = 2;
StaticInstance<CursorRecord> s_CursorRecord(kMemInput, 16, "CursorRecord", "", kCursorCreateOnFirstUse, 0);
}

CursorRecord::CursorRecord()
    : current{0, 0, Vector2f()}
    , defaultCursor{0, 0, Vector2f()}
    , changed(false)
{
}

void SetDefaultCursor(const Object* texture, const Vector2f& hotspot)
{
    if (s_CursorRecord.Get() == nullptr)
        StaticInstanceHolder::create(&s_CursorRecord);
    CursorRecord* record = s_CursorRecord.Get();
    // If creation fails or the texture is null, the record is left exactly as it was.
    if (record == nullptr || texture == nullptr)
        return;
    record->current.mode = 0;
    record->current.textureInstanceID = texture->GetInstanceID();
    record->current.hotspot = hotspot;
    record->defaultCursor = record->current;
    record->changed = true;
}

const CursorRecord* GetCursorRecord()
{
    return s_CursorRecord.Get();
}
