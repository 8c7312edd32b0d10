using System;
using System.Reflection;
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

        // The composition mode crosses as its enumeration, values as stored
        // (the host stores 1 first).
        public static void CompositionModeIsTheEnumeration()
        {
            Expect.Equal(IMECompositionMode.On, Input.imeCompositionMode, "mode the engine stored");
            Input.imeCompositionMode = IMECompositionMode.Off;
            Expect.Equal(IMECompositionMode.Off, Input.imeCompositionMode, "mode set by the script");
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

        // The host test stored acceleration (0.25, 0, -1) and attitude (0.5, 0.5, 0.5, 0.5).
        public static void SensorsReadTheLatestStoredValues()
        {
            Vector3 acceleration = Input.acceleration;
            Expect.Equal(0.25f, acceleration.x, "acceleration x");
            Expect.Equal(-1.0f, acceleration.z, "acceleration z");
            Quaternion attitude = Input.gyro.attitude;
            Expect.Equal(0.5f, attitude.x, "attitude x");
            Expect.Equal(0.5f, attitude.w, "attitude w");
            Expect.True(Input.gyro == Input.gyro, "one main gyroscope");
        }

        // The host test's keyboard shell answers selection (2, 3) and keeps the text.
        public static void KeyboardHoldersReachTheKeyboardUntilDestroyed()
        {
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("start", TouchScreenKeyboardType.EmailAddress, true, false);
            Expect.Equal("start", keyboard.text, "the opening text");
            Expect.True(!keyboard.active, "shown only at the next repaint");
            keyboard.text = "typed";
            Expect.Equal("typed", keyboard.text, "text written");
            keyboard.active = true;
            Expect.True(keyboard.active, "shown at once");
            Expect.Equal(2, keyboard.selection.start, "selection start");
            Expect.Equal(3, keyboard.selection.length, "selection length");
            TouchScreenKeyboard.hideInput = true;
            Expect.True(!keyboard.done && !keyboard.wasCanceled, "still editing");
            Expect.True(keyboard.canGetSelection, "selection readable");

            typeof(TouchScreenKeyboard).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(keyboard, null);
            Expect.Equal("", keyboard.text, "destroyed text");
            Expect.True(!keyboard.active, "destroyed active");
            Expect.True(!keyboard.done, "destroyed done");
            keyboard.text = "ignored";
            keyboard.active = false;
            typeof(TouchScreenKeyboard).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(keyboard, null);
        }

        // The shell's controller descriptions as the host lists them: the
        // second is a name the shell cut to 126 bytes at a character boundary.
        public static void JoystickNamesAreTheShellsDescriptions()
        {
            string[] names = Input.GetJoystickNames();
            Expect.Equal(2, names.Length, "count");
            Expect.Equal("[extended,wireless] joystick 1 by Test Pad", names[0], "first");
            Expect.Equal("[basic,wireless] joystick 2 by x" + new string('\u00e9', 47), names[1], "cut name");
        }
    }

    // The keyboard's full argument list reaches the shell through the five-flag form.
    public static class KeyboardOpenings
    {
        public static void SecureOpeningAndSupportedPlatforms()
        {
            TouchScreenKeyboard.Open("pin", TouchScreenKeyboardType.NumberPad, false, true, true);
            Expect.True(TouchScreenKeyboard.isSupported, "this platform shows a keyboard");
            MethodInfo supportedOn = typeof(TouchScreenKeyboard).GetMethod("IsSupportedOn", BindingFlags.Static | BindingFlags.NonPublic);
            int[] supported = { 8, 11, 23, 26, 30, 31, 32 };
            int[] unsupported = { 0, 7, 9, 18, 19, 20, 33 };
            foreach (int code in supported)
                Expect.True((bool)supportedOn.Invoke(null, new object[] { code }), "supported platform " + code);
            foreach (int code in unsupported)
                Expect.True(!(bool)supportedOn.Invoke(null, new object[] { code }), "unsupported platform " + code);
        }

        // The host test's touch source publishes two touches of known fields.
        public static unsafe void TouchRecordsReadBackFieldByField()
        {
            Expect.Equal(68, sizeof(Touch), "touch size");
            Expect.Equal(68, System.Runtime.InteropServices.Marshal.SizeOf(typeof(Touch)), "marshalled touch size");
            Expect.Equal(2, Input.touchCount, "two touches");
            Touch touch = Input.GetTouch(1);
            Expect.Equal(7, touch.fingerId, "finger id");
            Expect.Equal(new Vector2(1.5f, 2.5f), touch.position, "position");
            Expect.Equal(new Vector2(5.5f, 6.5f), touch.deltaPosition, "delta");
            Expect.Equal(0.25f, touch.deltaTime, "delta time");
            Expect.Equal(3, touch.tapCount, "tap count");
            Expect.Equal(TouchPhase.Stationary, touch.phase, "phase");
            Expect.Equal(TouchType.Stylus, touch.type, "type");
            Expect.Equal(0.5f, touch.pressure, "pressure");
            Expect.Equal(1.0f, touch.maximumPossiblePressure, "maximum pressure");
            Expect.Equal(7.5f, touch.radius, "radius");
            Expect.Equal(0.125f, touch.radiusVariance, "radius variance");
            Expect.Equal(0.75f, touch.altitudeAngle, "altitude");
            Expect.Equal(1.25f, touch.azimuthAngle, "azimuth");
            float* raw = (float*)((byte*)&touch + 12);
            Expect.Equal(3.5f, raw[0], "unread pair, first");
            Expect.Equal(4.5f, raw[1], "unread pair, second");

            Touch[] all = Input.touches;
            Expect.Equal(2, all.Length, "all touches");
            Expect.Equal(0, all[0].fingerId, "first touch's finger");
            Expect.Equal(7, all[1].fingerId, "second touch's finger");
            Raise.Message<ArgumentException>("Index out of bounds.", () => Input.GetTouch(Input.touchCount), "touch at the count");
        }

        public static object OpenKept()
        {
            return TouchScreenKeyboard.Open("kept", TouchScreenKeyboardType.Default, true, false);
        }

        public static void DestroyKept(object keyboard)
        {
            typeof(TouchScreenKeyboard).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(keyboard, null);
        }

        public static void NoTouchesGiveAnEmptyArray()
        {
            Touch[] all = Input.touches;
            Expect.True(all != null && all.Length == 0, "empty, never null");
        }
    }

    // The input benchmark's C# loops.
    public static class InputLoops
    {
        public static float AxisLoop(int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += Input.GetAxis("Horizontal");
            return sum;
        }

        public static int TouchLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Input.GetTouch(0).fingerId;
            return sum;
        }

        public static int TouchesLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Input.touches.Length;
            return sum;
        }

        public static int PrefsGetIntLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += PlayerPrefs.GetInt("bench");
            return sum;
        }

        public static void PrefsSetIntLoop(int count)
        {
            for (int i = 0; i < count; i++)
                PlayerPrefs.SetInt("bench", i);
        }

        public static void StoreKeys(int count)
        {
            for (int i = 0; i < count; i++)
                PlayerPrefs.SetInt("key" + i, i);
        }

        // One changed value, so the save writes the whole store.
        public static void ChangeAndSave(int value)
        {
            PlayerPrefs.SetInt("changed", value);
            PlayerPrefs.Save();
        }
    }
}
