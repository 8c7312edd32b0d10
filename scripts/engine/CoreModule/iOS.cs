using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine.iOS
{
    public enum DeviceGeneration
    {
        Unknown = 0,
    }

    public sealed class Device
    {
        // The device generation code worked out from the model identifier.
        public static extern DeviceGeneration generation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // Holders of the engine's notification records, which own the system's
    // notification objects. Their finalisers run on the runtime's own
    // thread; the engine releases the records on the main thread.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LocalNotification
    {
        IntPtr notificationWrapper;

        // The platform's dates count from 2001-01-01 00:00:00 UTC.
        static long m_NSReferenceDateTicks = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc).Ticks;

        ~LocalNotification()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RemoteNotification
    {
        IntPtr notificationWrapper;

        ~RemoteNotification()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();
    }
}
