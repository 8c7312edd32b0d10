using System;

namespace MiruxEngine
{
    // The device's wall clock.
    public static class SystemClock
    {
        internal static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, 0, DateTimeKind.Utc);

        // A fresh reading of the local date and time at every call.
        public static DateTime now { get { return DateTime.Now; } }
    }
}
