using System;
using System.Collections.Generic;
using System.Reflection;

namespace MiruxEngine.Events
{
    // One listener of a serializable event in runnable form: its delegate,
    // run with typed arguments or an argument array, refused while its
    // target engine object is destroyed, and found again by target and
    // method for removal.
    public abstract class BaseInvokableCall
    {
        protected BaseInvokableCall()
        {
        }

        protected BaseInvokableCall(object target, MethodInfo function)
        {
            if (target == null)
                throw new ArgumentNullException("target");
            if (function == null)
                throw new ArgumentNullException("function");
        }

        public abstract void Invoke(object[] args);

        public abstract bool Find(object targetObj, MethodInfo method);

        // A null argument passes; so does an instance of T (a boxed T for a
        // value type).
        protected static void ThrowOnInvalidArg<T>(object arg)
        {
            if (arg != null && !(arg is T))
                throw new ArgumentException(FormatHelper.Format("Passed argument is of the wrong type. Type:{0} Expected:{1}",
                    arg.GetType(), typeof(T)));
        }

        // Static methods and targets that are no engine objects always run;
        // an engine object only while it is alive.
        protected static bool AllowInvoke(Delegate @delegate)
        {
            object target = @delegate.Target;
            if (target == null)
                return true;
            Object engineObject = target as Object;
            if (!ReferenceEquals(engineObject, null))
                return engineObject != null;
            return true;
        }

        // Target by reference, then the method description's own equality.
        protected static bool FindIn(Delegate @delegate, object targetObj, MethodInfo method)
        {
            if (@delegate.Target != targetObj)
                return false;
            return DelegateHelper.MethodOf(@delegate).Equals(method);
        }

        protected static void CheckArgumentCount(object[] args, int count)
        {
            if (args.Length != count)
                throw new ArgumentException("Passed argument 'args' is invalid size. Expected size is " + count);
        }
    }

    public class InvokableCall : BaseInvokableCall
    {
        MiruxAction Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            add_Delegate((MiruxAction)DelegateHelper.NewBoundDelegate(theFunction, typeof(MiruxAction), target));
        }

        public InvokableCall(MiruxAction action)
        {
            add_Delegate(action);
        }

        void add_Delegate(MiruxAction value)
        {
            LockFreeDelegate.Add(ref Delegate, value);
        }

        void remove_Delegate(MiruxAction value)
        {
            LockFreeDelegate.Remove(ref Delegate, value);
        }

        // The array is not looked at.
        public override void Invoke(object[] args)
        {
            Invoke();
        }

        public void Invoke()
        {
            if (AllowInvoke(Delegate))
                Delegate();
        }

        public override bool Find(object targetObj, MethodInfo method)
        {
            return FindIn(Delegate, targetObj, method);
        }
    }

    public class InvokableCall<T0> : BaseInvokableCall
    {
        protected MiruxAction<T0> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            add_Delegate((MiruxAction<T0>)DelegateHelper.NewBoundDelegate(theFunction, typeof(MiruxAction<T0>), target));
        }

        public InvokableCall(MiruxAction<T0> action)
        {
            add_Delegate(action);
        }

        protected void add_Delegate(MiruxAction<T0> value)
        {
            LockFreeDelegate.Add(ref Delegate, value);
        }

        protected void remove_Delegate(MiruxAction<T0> value)
        {
            LockFreeDelegate.Remove(ref Delegate, value);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 1);
            ThrowOnInvalidArg<T0>(args[0]);
            if (AllowInvoke(Delegate))
                Delegate((T0)args[0]);
        }

        public virtual void Invoke(T0 args0)
        {
            if (AllowInvoke(Delegate))
                Delegate(args0);
        }

        public override bool Find(object targetObj, MethodInfo method)
        {
            return FindIn(Delegate, targetObj, method);
        }
    }

    public class InvokableCall<T0, T1> : BaseInvokableCall
    {
        MiruxAction<T0, T1> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            add_Delegate((MiruxAction<T0, T1>)DelegateHelper.NewBoundDelegate(theFunction, typeof(MiruxAction<T0, T1>), target));
        }

        public InvokableCall(MiruxAction<T0, T1> action)
        {
            add_Delegate(action);
        }

        void add_Delegate(MiruxAction<T0, T1> value)
        {
            LockFreeDelegate.Add(ref Delegate, value);
        }

        void remove_Delegate(MiruxAction<T0, T1> value)
        {
            LockFreeDelegate.Remove(ref Delegate, value);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 2);
            ThrowOnInvalidArg<T0>(args[0]);
            ThrowOnInvalidArg<T1>(args[1]);
            if (AllowInvoke(Delegate))
                Delegate((T0)args[0], (T1)args[1]);
        }

        public void Invoke(T0 args0, T1 args1)
        {
            if (AllowInvoke(Delegate))
                Delegate(args0, args1);
        }

        public override bool Find(object targetObj, MethodInfo method)
        {
            return FindIn(Delegate, targetObj, method);
        }
    }

    public class InvokableCall<T0, T1, T2> : BaseInvokableCall
    {
        MiruxAction<T0, T1, T2> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            add_Delegate((MiruxAction<T0, T1, T2>)DelegateHelper.NewBoundDelegate(theFunction, typeof(MiruxAction<T0, T1, T2>), target));
        }

        public InvokableCall(MiruxAction<T0, T1, T2> action)
        {
            add_Delegate(action);
        }

        void add_Delegate(MiruxAction<T0, T1, T2> value)
        {
            LockFreeDelegate.Add(ref Delegate, value);
        }

        void remove_Delegate(MiruxAction<T0, T1, T2> value)
        {
            LockFreeDelegate.Remove(ref Delegate, value);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 3);
            ThrowOnInvalidArg<T0>(args[0]);
            ThrowOnInvalidArg<T1>(args[1]);
            ThrowOnInvalidArg<T2>(args[2]);
            if (AllowInvoke(Delegate))
                Delegate((T0)args[0], (T1)args[1], (T2)args[2]);
        }

        public void Invoke(T0 args0, T1 args1, T2 args2)
        {
            if (AllowInvoke(Delegate))
                Delegate(args0, args1, args2);
        }

        public override bool Find(object targetObj, MethodInfo method)
        {
            return FindIn(Delegate, targetObj, method);
        }
    }

    public class InvokableCall<T0, T1, T2, T3> : BaseInvokableCall
    {
        MiruxAction<T0, T1, T2, T3> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            add_Delegate((MiruxAction<T0, T1, T2, T3>)DelegateHelper.NewBoundDelegate(theFunction, typeof(MiruxAction<T0, T1, T2, T3>), target));
        }

        void add_Delegate(MiruxAction<T0, T1, T2, T3> value)
        {
            LockFreeDelegate.Add(ref Delegate, value);
        }

        void remove_Delegate(MiruxAction<T0, T1, T2, T3> value)
        {
            LockFreeDelegate.Remove(ref Delegate, value);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 4);
            ThrowOnInvalidArg<T0>(args[0]);
            ThrowOnInvalidArg<T1>(args[1]);
            ThrowOnInvalidArg<T2>(args[2]);
            ThrowOnInvalidArg<T3>(args[3]);
            if (AllowInvoke(Delegate))
                Delegate((T0)args[0], (T1)args[1], (T2)args[2], (T3)args[3]);
        }

        public override bool Find(object targetObj, MethodInfo method)
        {
            return FindIn(Delegate, targetObj, method);
        }
    }

    // A one-argument call with its argument stored unboxed: whatever the
    // invocation passes is ignored.
    public class CachedInvokableCall<T> : InvokableCall<T>
    {
        readonly T m_Arg1;

        public CachedInvokableCall(Object target, MethodInfo theFunction, T argument) : base(target, theFunction)
        {
            m_Arg1 = argument;
        }

        public override void Invoke(object[] args)
        {
            base.Invoke(m_Arg1);
        }

        public override void Invoke(T arg0)
        {
            base.Invoke(m_Arg1);
        }
    }

    // An event's calls in two groups, persistent (stored order) and run-time
    // (order added), handed out as one executing list that is rebuilt only
    // after a change, so an invocation allocates nothing here.
    internal class InvokableCallList
    {
        readonly List<BaseInvokableCall> m_PersistentCalls = new List<BaseInvokableCall>();
        readonly List<BaseInvokableCall> m_RuntimeCalls = new List<BaseInvokableCall>();
        readonly List<BaseInvokableCall> m_ExecutingCalls = new List<BaseInvokableCall>();
        bool m_NeedsUpdate = true;

        public int Count
        {
            get { return m_PersistentCalls.Count + m_RuntimeCalls.Count; }
        }

        public void AddPersistentInvokableCall(BaseInvokableCall call)
        {
            m_PersistentCalls.Add(call);
            m_NeedsUpdate = true;
        }

        public void AddListener(BaseInvokableCall call)
        {
            m_RuntimeCalls.Add(call);
            m_NeedsUpdate = true;
        }

        // Run-time calls only; the list is rebuilt next time even when
        // nothing matched.
        public void RemoveListener(object targetObj, MethodInfo method)
        {
            List<BaseInvokableCall> toRemove = new List<BaseInvokableCall>();
            for (int i = 0; i < m_RuntimeCalls.Count; i++)
            {
                if (m_RuntimeCalls[i].Find(targetObj, method))
                    toRemove.Add(m_RuntimeCalls[i]);
            }
            m_RuntimeCalls.RemoveAll(call => toRemove.Contains(call));
            m_NeedsUpdate = true;
        }

        public void ClearPersistent()
        {
            m_PersistentCalls.Clear();
            m_NeedsUpdate = true;
        }

        public List<BaseInvokableCall> PrepareInvoke()
        {
            if (m_NeedsUpdate)
            {
                m_ExecutingCalls.Clear();
                m_ExecutingCalls.AddRange(m_PersistentCalls);
                m_ExecutingCalls.AddRange(m_RuntimeCalls);
                m_NeedsUpdate = false;
            }
            return m_ExecutingCalls;
        }
    }
}

namespace MiruxEngine
{
    // The base library's delegate services as the events use them.
    internal static class DelegateHelper
    {
        // The runtime reports a method with the wrong parameter count by an
        // exception of its own; callers get the argument error either way.
        public static Delegate NewBoundDelegate(MethodInfo method, Type delegateType, object target)
        {
            try
            {
                return Delegate.CreateDelegate(delegateType, target, method, true);
            }
            catch (TargetParameterCountException e)
            {
                throw new ArgumentException("The method's parameters do not fit the delegate type " + delegateType + ".", e);
            }
        }

        public static Delegate NewUnboundDelegate(Type delegateType, MethodInfo method)
        {
            try
            {
                return Delegate.CreateDelegate(delegateType, method, true);
            }
            catch (TargetParameterCountException e)
            {
                throw new ArgumentException("The method's parameters do not fit the delegate type " + delegateType + ".", e);
            }
        }

        public static MethodInfo MethodOf(Delegate @delegate)
        {
            return @delegate.Method;
        }
    }
}
