using System;
using System.Collections;
using System.Runtime.CompilerServices;
using MiruxEngine;

namespace MiruxTests
{
    // The engine's coroutine starts, registered by the coroutine tests.
    public static class CoroutineProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Coroutine Start(MonoBehaviour behaviour, IEnumerator routine);

        // What the handle's finaliser does, on the calling thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Release(Coroutine handle);
    }

    // Coroutines that log their steps for the coroutine tests; the test logs
    // frame ("F1") and rendering ("R1") marks between them.
    public class CoroutineRunner : MonoBehaviour
    {
        public static Coroutine shared;

        public IEnumerator EveryKind()
        {
            LifeLog.Add("start");
            yield return null;
            LifeLog.Add("after null");
            yield return new WaitForEndOfFrame();
            LifeLog.Add("after end of frame");
            yield return new WaitForFixedUpdate();
            LifeLog.Add("after fixed update");
            yield return new WaitForSeconds(0.5f);
            LifeLog.Add("after seconds");
            yield return "anything else";
            LifeLog.Add("after other");
        }

        public IEnumerator Immediate()
        {
            LifeLog.Add("immediate");
            yield break;
        }

        public IEnumerator Frames(string name, int count)
        {
            for (int i = 0; i < count; i++)
            {
                LifeLog.Add(name + " " + i);
                yield return null;
            }
            LifeLog.Add(name + " end");
        }

        public IEnumerator Parent()
        {
            LifeLog.Add("parent 0");
            yield return Frames("child", 2);
            LifeLog.Add("parent 1");
        }

        public IEnumerator ParentOfThrowingChild()
        {
            LifeLog.Add("parent 0");
            yield return ThrowsAtOnce();
            LifeLog.Add("parent resumed");
        }

        IEnumerator ThrowsAtOnce()
        {
            throw new InvalidOperationException("child fails");
#pragma warning disable 0162
            yield break;
#pragma warning restore 0162
        }

        public IEnumerator ParentOfQuickChild()
        {
            yield return Immediate();
            LifeLog.Add("parent 1");
        }

        // Started by name: "nest" waits for a nested child, others loop.
        public IEnumerator NamedLoop(string tag)
        {
            if (tag == "nest")
            {
                yield return Frames("nest child", 3);
                LifeLog.Add("nest resumed");
                yield break;
            }
            while (true)
            {
                LifeLog.Add(tag);
                yield return null;
            }
        }

        public IEnumerator Waiter(string name)
        {
            LifeLog.Add(name + " waits");
            yield return shared;
            LifeLog.Add(name + " resumed");
        }

        public IEnumerator YieldsSharedAgain(int count)
        {
            for (int i = 0; i < count; i++)
                yield return shared;
            LifeLog.Add("done");
        }

        public IEnumerator WaitsForOperation(string name, AsyncOperation operation)
        {
            LifeLog.Add(name + " waits");
            yield return operation;
            LifeLog.Add(name + " resumed");
        }

        public IEnumerator ThrowsInSecondStep()
        {
            LifeLog.Add("throws 0");
            yield return null;
            throw new InvalidOperationException("step fails");
        }

        public IEnumerator NaNSeconds()
        {
            yield return new WaitForSeconds(float.NaN);
            LifeLog.Add("nan resumed");
        }

        public IEnumerator Forever()
        {
            while (true)
                yield return null;
        }

        public IEnumerator ValueTypeEnumerator()
        {
            return new TwoSteps();
        }

        void NotARoutine(int value)
        {
            LifeLog.Add("not a routine " + value);
        }

        public static Coroutine StartShared(CoroutineRunner runner)
        {
            shared = CoroutineProbe.Start(runner, runner.Frames("shared", 2));
            return shared;
        }

        static WeakReference[] s_Dropped;

        // Starts coroutines whose handles nobody keeps (only weak references).
        public static void StartAndDrop(CoroutineRunner runner, int count)
        {
            s_Dropped = new WeakReference[count];
            for (int i = 0; i < count; i++)
                s_Dropped[i] = new WeakReference(CoroutineProbe.Start(runner, runner.Forever()));
        }

        public static void CollectAndFinalize()
        {
            shared = null;
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // The collector scans stacks conservatively, so a dropped handle may
        // survive a collection; those are let go of here, so that no
        // finaliser runs for them later.
        public static void ReleaseSurvivors()
        {
            foreach (WeakReference dropped in s_Dropped)
            {
                Coroutine handle = dropped.Target as Coroutine;
                if (handle != null)
                    CoroutineProbe.Release(handle);
            }
            s_Dropped = null;
        }
    }

    // A plain "Start" that destroys its own component: the update call that
    // ran it must not go on with the freed behaviour.
    public class SelfDestroyingStart : MonoBehaviour
    {
        void Start()
        {
            LifeLog.Add("start");
            NativeProbe.DestroyImmediate(this);
        }

        void Update()
        {
            LifeLog.Add("update");
        }
    }

    // "Start" as a coroutine.
    public class StartRoutine : MonoBehaviour
    {
        IEnumerator Start()
        {
            LifeLog.Add("start 0");
            yield return null;
            LifeLog.Add("start 1");
        }
    }

    // A value-type enumerator: its Current is read on the boxed value (read
    // elsewhere, the first step would not wait for the end of the frame).
    public struct TwoSteps : IEnumerator
    {
        int m_Step;

        public bool MoveNext()
        {
            m_Step++;
            LifeLog.Add("struct " + m_Step);
            return m_Step < 3;
        }

        public object Current
        {
            get { return m_Step == 1 ? new WaitForEndOfFrame() : null; }
        }

        public void Reset()
        {
            m_Step = 0;
        }
    }
}
