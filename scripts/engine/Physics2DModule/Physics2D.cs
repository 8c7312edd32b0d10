using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The 2-D collider as the UI toolkit's hits name it; it has no members here.
    public class Collider2D : Component
    {
    }

    // One 2-D hit as the 2-D physics layer fills it; the two extra fields are
    // that layer's and read by no member.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        Vector2 m_Extra2D;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_ExtraValue;
        Collider2D m_Collider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    public static class Physics2D
    {
        // Made by the class initialisation; nothing reads it yet.
        internal static readonly List<object> s_BodyList;

        static Physics2D()
        {
            s_BodyList = new List<object>();
        }
    }
}
