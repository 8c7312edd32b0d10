using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A half-line: its origin and its direction, stored normalised.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        // A direction too short to normalise becomes zero.
        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.normalized;
        }

        public Vector3 origin { get { return m_Origin; } }
        public Vector3 direction { get { return m_Direction; } }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return FormatHelper.Format(FormatHelper.kRayFormat, new object[] { m_Origin, m_Direction });
        }
    }
}
