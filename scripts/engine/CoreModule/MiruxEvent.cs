using System;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine.Serialization;

namespace MiruxEngine.Events
{
    // What every serializable event shares: the stored listeners, rebuilt
    // into runnable calls once per load, the run-time listeners, and the
    // lookup of listener methods by name. Stored listeners run first.
    [Serializable]
    public abstract class MiruxEventBase : ISerializationCallbackReceiver
    {
        InvokableCallList m_Calls;

        [FormerlySerializedAs("m_PersistentListeners")]
        [SerializeField]
        PersistentCallGroup m_PersistentCalls;

        // Written for the serializer, which stores it beside the calls.
#pragma warning disable 414
        [SerializeField]
        string m_TypeName;
#pragma warning restore 414

        bool m_CallsDirty = true;

        protected MiruxEventBase()
        {
            m_Calls = new InvokableCallList();
            m_PersistentCalls = new PersistentCallGroup();
            m_TypeName = GetType().AssemblyQualifiedName;
        }

        void ISerializationCallbackReceiver.OnBeforeSerialize()
        {
        }

        void ISerializationCallbackReceiver.OnAfterDeserialize()
        {
            DirtyPersistentCalls();
            m_TypeName = GetType().AssemblyQualifiedName;
        }

        protected abstract MethodInfo FindMethod_Impl(string name, object targetObj);

        internal abstract BaseInvokableCall GetDelegate(object target, MethodInfo theFunction);

        internal MethodInfo FindMethod(PersistentCall call)
        {
            Type argumentType = call.arguments.ResolveObjectArgumentType();
            return FindMethod(call.methodName, call.target, call.mode, argumentType);
        }

        internal MethodInfo FindMethod(string name, object listener, PersistentCallMode mode, Type argumentType)
        {
            switch (mode)
            {
                case PersistentCallMode.EventArguments:
                    return FindMethod_Impl(name, listener);
                case PersistentCallMode.NoArgument:
                    return GetValidMethodInfo(listener, name, new Type[0]);
                case PersistentCallMode.ObjectArgument:
                    return GetValidMethodInfo(listener, name, new[] { argumentType ?? typeof(Object) });
                case PersistentCallMode.IntArgument:
                    return GetValidMethodInfo(listener, name, new[] { typeof(int) });
                case PersistentCallMode.FloatArgument:
                    return GetValidMethodInfo(listener, name, new[] { typeof(float) });
                case PersistentCallMode.StringArgument:
                    return GetValidMethodInfo(listener, name, new[] { typeof(string) });
                case PersistentCallMode.BoolArgument:
                    return GetValidMethodInfo(listener, name, new[] { typeof(bool) });
                default:
                    return null;
            }
        }

        void DirtyPersistentCalls()
        {
            m_Calls.ClearPersistent();
            m_CallsDirty = true;
        }

        // Cleared only once the rebuild returned: one that failed part way
        // runs again, without clearing, at the next preparation.
        void RebuildPersistentCallsIfNeeded()
        {
            if (m_CallsDirty)
            {
                m_PersistentCalls.Initialize(m_Calls, this);
                m_CallsDirty = false;
            }
        }

        internal void AddCall(BaseInvokableCall call)
        {
            m_Calls.AddListener(call);
        }

        protected void RemoveListener(object targetObj, MethodInfo method)
        {
            m_Calls.RemoveListener(targetObj, method);
        }

        internal List<BaseInvokableCall> PrepareInvoke()
        {
            RebuildPersistentCallsIfNeeded();
            return m_Calls.PrepareInvoke();
        }

        // A null listener is refused with a warning: a call without a
        // delegate would make every later invocation throw before the
        // listeners behind it, and could not be removed.
        protected bool RefuseNullListener(Delegate call)
        {
            if (call != null)
                return false;
            Debug.LogWarning("A null listener was not added to " + GetType().FullName + ".");
            return true;
        }

        public override string ToString()
        {
            return base.ToString() + " " + GetType().FullName;
        }

        // The most derived class first, up to but not including the root
        // object class; instance methods only, whose parameters agree with
        // the wanted types in being primitive.
        public static MethodInfo GetValidMethodInfo(object obj, string functionName, Type[] argumentTypes)
        {
            Type type = obj.GetType();
            while (type != null && type != typeof(object))
            {
                MethodInfo method = type.GetMethod(functionName, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic,
                    null, argumentTypes, null);
                if (method != null)
                {
                    ParameterInfo[] parameters = method.GetParameters();
                    bool agree = true;
                    for (int i = 0; i < parameters.Length; i++)
                    {
                        if (argumentTypes[i].IsPrimitive != parameters[i].ParameterType.IsPrimitive)
                        {
                            agree = false;
                            break;
                        }
                    }
                    if (agree)
                        return method;
                }
                type = type.BaseType;
            }
            return null;
        }
    }

    [Serializable]
    public class MiruxEvent : MiruxEventBase
    {
        object[] m_InvokeArray = null;

        public MiruxEvent()
        {
        }

        public void AddListener(MiruxAction call)
        {
            if (RefuseNullListener(call))
                return;
            AddCall(GetDelegate(call));
        }

        public void RemoveListener(MiruxAction call)
        {
            RemoveListener(call.Target, DelegateHelper.MethodOf(call));
        }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[0]);
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall(target, theFunction);
        }

        static BaseInvokableCall GetDelegate(MiruxAction action)
        {
            return new InvokableCall(action);
        }

        public void Invoke()
        {
            List<BaseInvokableCall> calls = PrepareInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                InvokableCall call = calls[i] as InvokableCall;
                if (call != null)
                {
                    call.Invoke();
                }
                else
                {
                    if (m_InvokeArray == null)
                        m_InvokeArray = new object[0];
                    calls[i].Invoke(m_InvokeArray);
                }
            }
        }
    }

    [Serializable]
    public class MiruxEvent<T0> : MiruxEventBase
    {
        object[] m_InvokeArray = null;

        public MiruxEvent()
        {
        }

        public void AddListener(MiruxAction<T0> call)
        {
            if (RefuseNullListener(call))
                return;
            AddCall(GetDelegate(call));
        }

        public void RemoveListener(MiruxAction<T0> call)
        {
            RemoveListener(call.Target, DelegateHelper.MethodOf(call));
        }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new[] { typeof(T0) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0>(target, theFunction);
        }

        static BaseInvokableCall GetDelegate(MiruxAction<T0> action)
        {
            return new InvokableCall<T0>(action);
        }

        public void Invoke(T0 arg0)
        {
            List<BaseInvokableCall> calls = PrepareInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                InvokableCall<T0> call = calls[i] as InvokableCall<T0>;
                if (call != null)
                {
                    call.Invoke(arg0);
                }
                else
                {
                    if (m_InvokeArray == null)
                        m_InvokeArray = new object[1];
                    m_InvokeArray[0] = arg0;
                    calls[i].Invoke(m_InvokeArray);
                }
            }
        }
    }

    [Serializable]
    public class MiruxEvent<T0, T1> : MiruxEventBase
    {
        object[] m_InvokeArray = null;

        public MiruxEvent()
        {
        }

        public void AddListener(MiruxAction<T0, T1> call)
        {
            if (RefuseNullListener(call))
                return;
            AddCall(GetDelegate(call));
        }

        public void RemoveListener(MiruxAction<T0, T1> call)
        {
            RemoveListener(call.Target, DelegateHelper.MethodOf(call));
        }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new[] { typeof(T0), typeof(T1) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1>(target, theFunction);
        }

        static BaseInvokableCall GetDelegate(MiruxAction<T0, T1> action)
        {
            return new InvokableCall<T0, T1>(action);
        }

        public void Invoke(T0 arg0, T1 arg1)
        {
            List<BaseInvokableCall> calls = PrepareInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                InvokableCall<T0, T1> call = calls[i] as InvokableCall<T0, T1>;
                if (call != null)
                {
                    call.Invoke(arg0, arg1);
                }
                else
                {
                    if (m_InvokeArray == null)
                        m_InvokeArray = new object[2];
                    m_InvokeArray[0] = arg0;
                    m_InvokeArray[1] = arg1;
                    calls[i].Invoke(m_InvokeArray);
                }
            }
        }
    }

    [Serializable]
    public class MiruxEvent<T0, T1, T2> : MiruxEventBase
    {
        object[] m_InvokeArray = null;

        public MiruxEvent()
        {
        }

        public void AddListener(MiruxAction<T0, T1, T2> call)
        {
            if (RefuseNullListener(call))
                return;
            AddCall(GetDelegate(call));
        }

        public void RemoveListener(MiruxAction<T0, T1, T2> call)
        {
            RemoveListener(call.Target, DelegateHelper.MethodOf(call));
        }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new[] { typeof(T0), typeof(T1), typeof(T2) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1, T2>(target, theFunction);
        }

        static BaseInvokableCall GetDelegate(MiruxAction<T0, T1, T2> action)
        {
            return new InvokableCall<T0, T1, T2>(action);
        }

        public void Invoke(T0 arg0, T1 arg1, T2 arg2)
        {
            List<BaseInvokableCall> calls = PrepareInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                InvokableCall<T0, T1, T2> call = calls[i] as InvokableCall<T0, T1, T2>;
                if (call != null)
                {
                    call.Invoke(arg0, arg1, arg2);
                }
                else
                {
                    if (m_InvokeArray == null)
                        m_InvokeArray = new object[3];
                    m_InvokeArray[0] = arg0;
                    m_InvokeArray[1] = arg1;
                    m_InvokeArray[2] = arg2;
                    calls[i].Invoke(m_InvokeArray);
                }
            }
        }
    }

    // Four arguments: stored listeners only.
    [Serializable]
    public class MiruxEvent<T0, T1, T2, T3> : MiruxEventBase
    {
        public MiruxEvent()
        {
        }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new[] { typeof(T0), typeof(T1), typeof(T2), typeof(T3) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1, T2, T3>(target, theFunction);
        }
    }
}
