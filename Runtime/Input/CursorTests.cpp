#include <gtest/gtest.h>

#include "Runtime/Input/Cursor.h"
#include "Runtime/Input/InputManager.h"

TEST(CursorTest, DefaultCursorTakesTheTextureAndHotspot)
{
    SetDefaultCursor(nullptr, Vector2f(1.0f, 2.0f));
    const CursorRecord* record = GetCursorRecord();
    ASSERT_NE(nullptr, record);

    // Any object stands in for the texture: only its instance identifier is kept.
    InputManager* texture = NewObject<InputManager>();
    SetDefaultCursor(texture, Vector2f(4.0f, 5.0f));
    EXPECT_EQ(record, GetCursorRecord());
    EXPECT_EQ(0, record->current.mode);
    EXPECT_EQ(texture->GetInstanceID(), record->current.textureInstanceID);
    EXPECT_EQ(4.0f, record->current.hotspot.x);
    EXPECT_EQ(5.0f, record->current.hotspot.y);
    EXPECT_EQ(texture->GetInstanceID(), record->defaultCursor.textureInstanceID);
    EXPECT_EQ(5.0f, record->defaultCursor.hotspot.y);
    EXPECT_TRUE(record->changed);

    // Without a texture the record keeps what it holds.
    SetDefaultCursor(nullptr, Vector2f(9.0f, 9.0f));
    EXPECT_EQ(texture->GetInstanceID(), record->current.textureInstanceID);
    EXPECT_EQ(4.0f, record->current.hotspot.x);
    DestroySingleObject(texture);
}
