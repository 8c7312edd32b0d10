using System;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine.Serialization;

namespace MiruxEngine.Events
{
    // How a stored listener method gets its argument.
    [Serializable]
    public enum PersistentCallMode
    {
        EventArguments = 0,
        NoArgument = 1,
        ObjectArgument = 2,
        IntArgument = 3,
        FloatArgument = 4,
        StringArgument = 5,
        BoolArgument = 6,
    }

    // The stored argument of a persistent call; only the serializer writes it.
    [Serializable]
    internal class ArgumentCache : ISerializationCallbackReceiver
    {
        [FormerlySerializedAs("objectArgument")]
        [SerializeField]
        Object m_ObjectArgument;

        [FormerlySerializedAs("objectArgumentAssemblyTypeName")]
        [SerializeField]
        string m_ObjectArgumentAssemblyTypeName;

        [FormerlySerializedAs("intArgument")]
        [SerializeField]
        int m_IntArgument;

        [FormerlySerializedAs("floatArgument")]
        [SerializeField]
        float m_FloatArgument;

        [FormerlySerializedAs("stringArgument")]
        [SerializeField]
        string m_StringArgument;

        [SerializeField]
        bool m_BoolArgument;

        const string kCoreModuleAssemblyName = "MiruxEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
        static readonly string[] kAssemblyNameParts = { ", Version=", ", Culture=", ", PublicKeyToken=" };
        // Names of the engine's types from before its assemblies were split.
        const string kOldEngineAssembly = ", MiruxEngine.dll";
        const string kOldEngineSuffix = ".dll";
        const string kEngineAssembly = ", MiruxEngine";

        public Object objectArgument { get { return m_ObjectArgument; } }
        public string objectArgumentAssemblyTypeName { get { return m_ObjectArgumentAssemblyTypeName; } }
        public int intArgument { get { return m_IntArgument; } }
        public float floatArgument { get { return m_FloatArgument; } }
        public string stringArgument { get { return m_StringArgument; } }
        public bool boolArgument { get { return m_BoolArgument; } }

        // Keeps the type and assembly names only, so that stored names
        // survive a change of assembly version.
        void TidyAssemblyTypeName()
        {
            if (string.IsNullOrEmpty(m_ObjectArgumentAssemblyTypeName))
                return;
            int cut = int.MaxValue;
            foreach (string part in kAssemblyNameParts)
            {
                int at = m_ObjectArgumentAssemblyTypeName.IndexOf(part, StringComparison.Ordinal);
                if (at != -1)
                    cut = Math.Min(at, cut);
            }
            if (cut != int.MaxValue)
                m_ObjectArgumentAssemblyTypeName = m_ObjectArgumentAssemblyTypeName.Substring(0, cut);
            int old = m_ObjectArgumentAssemblyTypeName.IndexOf(kOldEngineAssembly, StringComparison.Ordinal);
            if (old != -1 && m_ObjectArgumentAssemblyTypeName.EndsWith(kOldEngineSuffix, StringComparison.Ordinal))
                m_ObjectArgumentAssemblyTypeName = m_ObjectArgumentAssemblyTypeName.Substring(0, old) + kEngineAssembly;
        }

        public void OnBeforeSerialize()
        {
            TidyAssemblyTypeName();
        }

        public void OnAfterDeserialize()
        {
            TidyAssemblyTypeName();
        }

        // The stored type, or Object when it names none. A bare type name is
        // tried in the core module first.
        internal Type ResolveObjectArgumentType()
        {
            Type type = typeof(Object);
            if (!string.IsNullOrEmpty(m_ObjectArgumentAssemblyTypeName))
            {
                Type found = null;
                if (m_ObjectArgumentAssemblyTypeName.IndexOf(',') == -1)
                    found = Type.GetType(m_ObjectArgumentAssemblyTypeName + ", " + kCoreModuleAssemblyName, false);
                if (found == null)
                    found = Type.GetType(m_ObjectArgumentAssemblyTypeName, false);
                if (found != null)
                    type = found;
            }
            return type;
        }
    }

    // One stored listener: a target engine object, a method by name, how the
    // method gets its argument, and whether the call is on.
    [Serializable]
    internal class PersistentCall
    {
        [FormerlySerializedAs("instance")]
        [SerializeField]
        Object m_Target;

        [FormerlySerializedAs("methodName")]
        [SerializeField]
        string m_MethodName;

        [FormerlySerializedAs("mode")]
        [SerializeField]
        PersistentCallMode m_Mode = PersistentCallMode.EventArguments;

        [FormerlySerializedAs("arguments")]
        [SerializeField]
        ArgumentCache m_Arguments = new ArgumentCache();

        [FormerlySerializedAs("enabled")]
        [FormerlySerializedAs("m_Enabled")]
        [SerializeField]
        int m_CallState = 2;

        public Object target { get { return m_Target; } }
        public string methodName { get { return m_MethodName; } }
        public PersistentCallMode mode { get { return m_Mode; } }
        public ArgumentCache arguments { get { return m_Arguments; } }
        internal int callState { get { return m_CallState; } }

        public bool IsValid()
        {
            return target != null && !string.IsNullOrEmpty(methodName);
        }

        public BaseInvokableCall GetRuntimeCall(MiruxEventBase theEvent)
        {
            if (m_CallState == 0 || theEvent == null)
                return null;
            MethodInfo method = theEvent.FindMethod(this);
            if (method == null)
                return null;
            switch (m_Mode)
            {
                case PersistentCallMode.EventArguments:
                    return theEvent.GetDelegate(target, method);
                case PersistentCallMode.NoArgument:
                    return new InvokableCall(target, method);
                case PersistentCallMode.ObjectArgument:
                    return GetObjectCall(target, method, m_Arguments);
                case PersistentCallMode.IntArgument:
                    return new CachedInvokableCall<int>(target, method, m_Arguments.intArgument);
                case PersistentCallMode.FloatArgument:
                    return new CachedInvokableCall<float>(target, method, m_Arguments.floatArgument);
                case PersistentCallMode.StringArgument:
                    return new CachedInvokableCall<string>(target, method, m_Arguments.stringArgument);
                case PersistentCallMode.BoolArgument:
                    return new CachedInvokableCall<bool>(target, method, m_Arguments.boolArgument);
                default:
                    return null;
            }
        }

        // A cached call of the stored object's type; a live object that the
        // type cannot hold is passed as null.
        static BaseInvokableCall GetObjectCall(Object target, MethodInfo method, ArgumentCache arguments)
        {
            Type type = arguments.ResolveObjectArgumentType();
            Type callType = typeof(CachedInvokableCall<>).MakeGenericType(type);
            ConstructorInfo constructor = callType.GetConstructor(new[] { typeof(Object), typeof(MethodInfo), type });
            Object argument = arguments.objectArgument;
            if (argument != null && !type.IsAssignableFrom(argument.GetType()))
                argument = null;
            return constructor.Invoke(new object[] { target, method, argument }) as BaseInvokableCall;
        }
    }

    // The stored listeners of one event, in stored order.
    [Serializable]
    internal class PersistentCallGroup
    {
        [FormerlySerializedAs("m_Listeners")]
        [SerializeField]
        List<PersistentCall> m_Calls = new List<PersistentCall>();

        public int Count { get { return m_Calls.Count; } }

        public PersistentCall GetListener(int index)
        {
            return m_Calls[index];
        }

        // Appends the calls that are on, valid and whose method is found; the
        // event clears the list first.
        public void Initialize(InvokableCallList invokableList, MiruxEventBase theEvent)
        {
            foreach (PersistentCall call in m_Calls)
            {
                if (!call.IsValid())
                    continue;
                BaseInvokableCall runtimeCall = call.GetRuntimeCall(theEvent);
                if (runtimeCall != null)
                    invokableList.AddPersistentInvokableCall(runtimeCall);
            }
        }
    }
}
