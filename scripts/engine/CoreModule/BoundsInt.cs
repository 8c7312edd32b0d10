using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // An integer box: its minimum corner and its size.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundsInt
    {
        Vector3Int m_Position;
        Vector3Int m_Size;

        public BoundsInt(Vector3Int position, Vector3Int size)
        {
            m_Position = position;
            m_Size = size;
        }
    }
}
