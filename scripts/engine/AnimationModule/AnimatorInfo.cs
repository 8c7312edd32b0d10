using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // What an animator reports of a layer's current state; the engine fills
    // the nine fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorStateInfo
    {
        int m_Name;
        int m_Path;
        int m_FullPath;
        float m_NormalizedTime;
        float m_Length;
        float m_Speed;
        float m_SpeedMultiplier;
        int m_Tag;
        int m_Loop;

        public int nameHash { get { return m_Name; } }
        public int fullPathHash { get { return m_FullPath; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }

    // A transition between two states of an animator layer, as the engine
    // fills it.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        float m_NormalizedTime;
        bool m_AnyState;
        int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    // One clip an animator layer plays and its blend weight.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorClipInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public float weight { get { return m_Weight; } }
    }
}
