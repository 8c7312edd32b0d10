using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Scene-view drawing aids of the editor; the player draws none of them.
    public static class Gizmos
    {
        public static void DrawLine(Vector3 from, Vector3 to)
        {
            INTERNAL_CALL_DrawLine(ref from, ref to);
        }

        public static void DrawWireSphere(Vector3 center, float radius)
        {
            INTERNAL_CALL_DrawWireSphere(ref center, radius);
        }

        public static void DrawIcon(Vector3 center, string name, bool allowScaling)
        {
            INTERNAL_CALL_DrawIcon(ref center, name, allowScaling);
        }

        public static Color color
        {
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 from, ref Vector3 to);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawWireSphere(ref Vector3 center, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawIcon(ref Vector3 center, string name, bool allowScaling);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_color(ref Color value);
    }
}
