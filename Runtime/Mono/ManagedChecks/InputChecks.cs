using System;
using MiruxEngine;

namespace MiruxTests
{
    // The input bindings' argument checks, with no input manager and no touches.
    public static class InputChecks
    {
        public static void MisuseRaisesTheInputChecksMessages()
        {
            Expect.True(!Input.GetKey(0), "key 0 is no key");
            Expect.True(!Input.GetKey(669), "key 669 is valid");
            Raise.Message<ArgumentException>("Invalid KeyCode enum.", () => Input.GetKey(670), "key 670");
            Raise.Message<ArgumentException>("Invalid KeyCode enum.", () => Input.GetKeyDown(-1), "key -1");
            Raise.Message<ArgumentException>("Input Key named: no such key is unknown", () => Input.GetKey("no such key"), "unknown key name");
            Expect.True(!Input.GetMouseButton(6), "button 6 is valid");
            Raise.Message<ArgumentException>("Invalid mouse button index.", () => Input.GetMouseButtonUp(7), "button 7");
            Expect.Equal(0.0f, Input.GetAxis("Nope"), "unknown axis");
            Expect.True(!Input.GetButton("Nope"), "unknown button");
            Expect.Equal(0, Input.touchCount, "no touches");
            Raise.Message<ArgumentException>("Index out of bounds.", () => Input.GetTouch(Input.touchCount), "touch at the count");
            Raise.Message<ArgumentException>("Index out of bounds.", () => Input.GetTouch(-1), "touch -1");
            Expect.Equal(0.0f, Input.mousePosition.z, "mouse z");
            Expect.True(!Input.mousePresent, "no mouse");
            Expect.True(Input.touchSupported, "touches");
        }

        public static void RandomRangesAndTime()
        {
            Expect.Equal(5, MiruxEngine.Random.Range(5, 5), "empty range");
            for (int i = 0; i < 100; i++)
            {
                Expect.Equal(0, MiruxEngine.Random.Range(0, 1), "range 0 to 1");
                int down = MiruxEngine.Random.Range(10, 0);
                Expect.True(down >= 1 && down <= 10, "range 10 down to 0 gives 1 to 10");
                float value = MiruxEngine.Random.value;
                Expect.True(value >= 0.0f && value <= 1.0f, "value in 0 to 1");
            }
            // No time manager here: the clocks read 0.
            Expect.Equal(0, Time.frameCount, "frame count");
        }
    }
}
