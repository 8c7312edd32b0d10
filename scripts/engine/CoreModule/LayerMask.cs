using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A set of the 32 layers as bits.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        int m_Mask;

        public int value { get { return m_Mask; } set { m_Mask = value; } }

        public static implicit operator int(LayerMask mask)
        {
            return mask.m_Mask;
        }

        public static implicit operator LayerMask(int intVal)
        {
            LayerMask mask;
            mask.m_Mask = intVal;
            return mask;
        }

        // -1 for a name that is no layer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string layerName);

        // Names of no layer are skipped.
        public static int GetMask(params string[] layerNames)
        {
            if (layerNames == null)
                throw new ArgumentNullException("layerNames");
            int mask = 0;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << (layer % 32);
            }
            return mask;
        }
    }

    public struct SortingLayer
    {
        // The layer's place relative to the default sorting layer; 0 for an
        // unknown identifier.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
    }
}
