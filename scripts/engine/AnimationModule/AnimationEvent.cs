using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // The record a clip's event hands to the script method it calls; the
    // engine fills its fields in this order, in one block copy.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName;
        internal string m_StringParameter;
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        internal int m_Source;
        internal AnimationState m_StateSender;
        internal AnimatorStateInfo m_AnimatorStateInfo;
        internal AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent()
        {
            m_Time = 0.0f;
            m_FunctionName = "";
            m_StringParameter = "";
            m_ObjectReferenceParameter = null;
            m_FloatParameter = 0.0f;
            m_IntParameter = 0;
            m_MessageOptions = 0;
            m_Source = 0;
            m_StateSender = null;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } set { m_ObjectReferenceParameter = value; } }
        public AnimationState animationState { get { return m_StateSender; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
}
