using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }

    public enum TouchType
    {
        Direct = 0,
        Indirect = 1,
        Stylus = 2,
    }

    // Whether text input composes through the input method; the engine
    // stores the value and gives it back.
    public enum IMECompositionMode
    {
        Auto = 0,
        On = 1,
        Off = 2,
    }

    // One touch of the frame, laid out as the engine's 68-byte touch record.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        int m_FingerId;
        Vector2 m_Position;
        // Filled by the touch source; no member reads it.
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        TouchPhase m_Phase;
        TouchType m_Type;
        float m_Pressure;
        float m_MaximumPossiblePressure;
        float m_Radius;
        float m_RadiusVariance;
        float m_AltitudeAngle;
        float m_AzimuthAngle;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }
        public TouchType type { get { return m_Type; } }
        public float pressure { get { return m_Pressure; } }
        public float maximumPossiblePressure { get { return m_MaximumPossiblePressure; } }
        public float radius { get { return m_Radius; } }
        public float radiusVariance { get { return m_RadiusVariance; } }
        public float altitudeAngle { get { return m_AltitudeAngle; } }
        public float azimuthAngle { get { return m_AzimuthAngle; } }
    }

    // Keys, buttons, axes, the mouse and the frame's touches.
    public sealed class Input
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyDownInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyUpInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyDownString(string name);

        public static bool GetKey(int key) { return GetKeyInt(key); }
        public static bool GetKeyDown(int key) { return GetKeyDownInt(key); }
        public static bool GetKeyUp(int key) { return GetKeyUpInt(key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButton(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonDown(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonUp(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButton(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButtonDown(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButtonUp(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxis(string axisName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxisRaw(string axisName);

        public static extern bool anyKey { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 mousePosition
        {
            get { Vector3 value; INTERNAL_get_mousePosition(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_mousePosition(out Vector3 value);

        public static Vector2 mouseScrollDelta
        {
            get { Vector2 value; INTERNAL_get_mouseScrollDelta(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_mouseScrollDelta(out Vector2 value);

        public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool simulateMouseWithTouches { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Touch GetTouch(int index)
        {
            Touch touch;
            INTERNAL_CALL_GetTouch(index, out touch);
            return touch;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTouch(int index, out Touch touch);

        public static Touch[] touches
        {
            get
            {
                int count = touchCount;
                Touch[] all = new Touch[count];
                for (int i = 0; i < count; i++)
                    all[i] = GetTouch(i);
                return all;
            }
        }

        public static extern bool touchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The latest accelerometer reading, in units of gravity.
        public static Vector3 acceleration
        {
            get { Vector3 value; INTERNAL_get_acceleration(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_acceleration(out Vector3 value);

        static Gyroscope s_MainGyro;

        public static Gyroscope gyro
        {
            get
            {
                if (s_MainGyro == null)
                    s_MainGyro = new Gyroscope(mainGyroIndex_Internal());
                return s_MainGyro;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int mainGyroIndex_Internal();

        public static extern IMECompositionMode imeCompositionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector2 compositionCursorPos
        {
            get { Vector2 value; INTERNAL_get_compositionCursorPos(out value); return value; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_compositionCursorPos(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetJoystickNames();
    }

    // The device's gyroscope: its attitude as the platform last reported it.
    public class Gyroscope
    {
        readonly int m_GyroIndex;

        internal Gyroscope(int index)
        {
            m_GyroIndex = index;
        }

        public Quaternion attitude
        {
            get { Quaternion value; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_attitude_Internal(int index, out Quaternion value);
    }
}
