using System;
using System.Collections;
using System.Runtime.CompilerServices;
using MiruxEngine;

namespace MiruxTests
{
    // Thrown by a failed check; the host test reports its message.
    public class CheckFailure : Exception
    {
        public CheckFailure(string message) : base(message)
        {
        }
    }

    static class Expect
    {
        public static void True(bool condition, string what)
        {
            if (!condition)
                throw new CheckFailure(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!Equals(expected, actual))
                throw new CheckFailure(what + ": expected " + expected + ", got " + actual);
        }
    }

    // Native helpers the host test registers.
    public static class NativeProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseLongArgumentException(int length);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DestroyedGuards();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseMiruxException(bool withoutCoreModule);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseArgumentNull(string parameter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ExtractTraceForLog(int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsByteTrue(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int BareCall();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int InstanceIDOf(MiruxEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object QueryComponentsOfNullType();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBehaviourEnabled(Behaviour behaviour, bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(MiruxEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyByID(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvokeDelayed(MonoBehaviour behaviour, string methodName, float time, float repeatRate);
    }

    // Each public static method named Check... is one test of the host test.
    public static class Checks
    {
        public static void CheckBindingMessageIsCutAndNativeObjectsAreDestroyed()
        {
            int before = NativeProbe.DestroyedGuards();
            try
            {
                NativeProbe.RaiseLongArgumentException(6000);
                throw new CheckFailure("no exception");
            }
            catch (ArgumentException e)
            {
                Expect.Equal(5119, e.Message.Length, "message length");
            }
            Expect.Equal(before + 1, NativeProbe.DestroyedGuards(), "guards destroyed");
        }

        public static void CheckMiruxExceptionComesFromTheCoreModule()
        {
            try
            {
                NativeProbe.RaiseMiruxException(false);
                throw new CheckFailure("no exception");
            }
            catch (MiruxException e)
            {
                Expect.Equal("probe", e.Message, "message");
            }
        }

        public static void CheckMiruxExceptionFallsBackToSystemException()
        {
            try
            {
                NativeProbe.RaiseMiruxException(true);
                throw new CheckFailure("no exception");
            }
            catch (Exception e)
            {
                Expect.Equal(typeof(Exception), e.GetType(), "exception class");
                Expect.Equal("probe", e.Message, "message");
            }
        }

        public static void CheckArgumentNullNamesTheParameter()
        {
            try
            {
                NativeProbe.RaiseArgumentNull("target");
                throw new CheckFailure("no exception");
            }
            catch (ArgumentNullException e)
            {
                Expect.Equal("target", e.ParamName, "parameter");
            }
        }

        public static void CheckLogTraceCarriesTheLogLocationUnlessAsked()
        {
            string located = NativeProbe.ExtractTraceForLog(0);
            Expect.True(located.Contains("MiruxTests.Checks:CheckLogTraceCarriesTheLogLocationUnlessAsked()"), "frame in trace: " + located);
            Expect.True(located.Contains("[ProbeFile.cpp line 42]"), "location appended: " + located);
            string raw = NativeProbe.ExtractTraceForLog(0x4000);
            Expect.True(raw.Length > 0 && !raw.Contains("[ProbeFile.cpp line 42]"), "raw trace: " + raw);
            Expect.Equal("", NativeProbe.ExtractTraceForLog(0x40000), "no trace");
        }

        public static void CheckComponentQueryWithoutATypeRaises()
        {
            try
            {
                NativeProbe.QueryComponentsOfNullType();
                throw new CheckFailure("no exception");
            }
            catch (ArgumentException e)
            {
                Expect.Equal("Type cannot be null.", e.Message, "message");
            }
        }

        public static void CheckTracePostprocessingSetsTheProjectFolder()
        {
            NativeProbe.ExtractTraceForLog(0);
            System.Reflection.FieldInfo folder = typeof(StackTraceUtility).GetField("projectFolder",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            Expect.Equal("VX2QRTTOBEIMPLEMENTED", (string)folder.GetValue(null), "project folder");
        }

        public static void CheckBooleansArriveAsOneByte()
        {
            Expect.True(NativeProbe.IsByteTrue(true), "true");
            Expect.True(!NativeProbe.IsByteTrue(false), "false");
        }

        public static void CheckDeadWrapperComparesEqualToNull()
        {
            MiruxEngine.Object unbound = new MiruxEngine.Object();
            Expect.True(unbound == null, "== null");
            Expect.True(!unbound, "tests false");
            Expect.True(unbound.Equals(null), "Equals(null)");
            MiruxEngine.Object other = new MiruxEngine.Object();
            Expect.True(unbound != other, "two wrappers compare by reference");
            MiruxEngine.Object same = unbound;
            Expect.True(unbound == same, "a wrapper equals itself");
        }

        public static void CheckInstanceIDOfDeadWrapperIsZero()
        {
            MiruxEngine.Object unbound = new MiruxEngine.Object();
            Expect.Equal(0, unbound.GetInstanceID(), "an unbound wrapper has no identifier");
        }
    }

    // Called by the host test's C++ cases.
    public static class Calls
    {
        public static int counter;

        public static void Increment()
        {
            counter++;
        }

        public static int Add(int a, int b)
        {
            return a + b;
        }

        public static int AddOne(int a)
        {
            return a + 1;
        }

        public static bool Throws()
        {
            throw new InvalidOperationException("thrown on purpose");
        }

        public static int ThrowsInt()
        {
            throw new InvalidOperationException("thrown on purpose");
        }

        public static void ThrowRecursive()
        {
            throw new RecursiveFailure(0);
        }

        public static int SumStruct(ref Pair pair)
        {
            return pair.a + pair.b;
        }

        public static void Out(out int value)
        {
            value = 7;
        }

        public static int BindingLoop(MiruxEngine.Object target, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += (int)target.hideFlags;
            return sum;
        }

        public static int BareLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += NativeProbe.BareCall();
            return sum;
        }

        public static void Nothing()
        {
        }

        public static void ThrowOnAScriptThread()
        {
            System.Threading.Thread thread = new System.Threading.Thread(() => { throw new InvalidOperationException("nobody catches this"); });
            thread.Start();
            thread.Join();
        }

        public static int completions;
        public static object kept;

        public static void Keep(object reference)
        {
            kept = reference;
        }

        public static MiruxEngine.AsyncOperation NewOperationThatCounts()
        {
            MiruxEngine.AsyncOperation operation = new MiruxEngine.AsyncOperation();
            operation.completed += done => completions++;
            return operation;
        }

        public static System.Collections.Generic.List<Component> NewComponentList()
        {
            return new System.Collections.Generic.List<Component>();
        }
    }

    public struct Pair
    {
        public int a;
        public int b;
    }

    // Its message cannot be read: extracting it throws another of its kind.
    public class RecursiveFailure : Exception
    {
        readonly int depth;

        public RecursiveFailure(int depth)
        {
            this.depth = depth;
        }

        public override string Message
        {
            get { throw new RecursiveFailure(depth + 1); }
        }
    }

    public class MethodBase
    {
        public void OnlyInBase()
        {
        }

        public static void StaticInBase()
        {
        }
    }

    public class MethodDerived : MethodBase
    {
        public void Generic<T>()
        {
        }

        public void Generic(int value)
        {
        }
    }

    public class Outer
    {
        public class Middle
        {
            public class Inner
            {
            }
        }
    }

    // Script classes for the method cache.
    public class StartTwiceBase : MonoBehaviour
    {
        void Start()
        {
        }
    }

    public class StartTwiceDerived : StartTwiceBase
    {
        void Start()
        {
        }
    }

    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start()
        {
            yield return null;
        }

        IEnumerator Awake()
        {
            yield return null;
        }
    }

    public class UpdateWithParameter : MonoBehaviour
    {
        void Update(int frame)
        {
        }
    }

    public class OnRenderImageWithOneParameter : MonoBehaviour
    {
        void OnRenderImage(MiruxEngine.Object source)
        {
        }
    }

    public class PauseWithTheRightType : MonoBehaviour
    {
        void OnApplicationPause(bool paused)
        {
        }

        void OnApplicationQuit()
        {
        }
    }

    public class PauseWithTheWrongType : MonoBehaviour
    {
        void OnApplicationPause(string paused)
        {
        }

        void OnApplicationQuit(int code)
        {
        }

        void OnTransformParentChanged(int a, int b)
        {
        }
    }

    public class GenericBehaviour<T> : MonoBehaviour
    {
    }

    public abstract class AbstractBehaviour : MonoBehaviour
    {
    }

    public class NotAScript
    {
    }

    // Found by its native record through its first field.
    public class NativeRecordHolder
    {
        internal IntPtr m_Record;
    }

    [DefaultExecutionOrder(-50)]
    public class OrderedScript : ScriptableObject
    {
    }
    // Script components that log their messages for the host test.
    public static class LifeLog
    {
        static readonly System.Collections.Generic.List<string> s_Entries = new System.Collections.Generic.List<string>();

        public static void Add(string entry)
        {
            s_Entries.Add(entry);
        }

        // The entries so far, joined by ", ", and a fresh log.
        public static string Take()
        {
            string text = string.Join(", ", s_Entries.ToArray());
            s_Entries.Clear();
            return text;
        }
    }

    public class LoggingBehaviour : MonoBehaviour
    {
        void Awake() { LifeLog.Add("Awake"); }
        void OnEnable() { LifeLog.Add("OnEnable"); }
        void Start() { LifeLog.Add("Start"); }
        void Update() { LifeLog.Add("Update"); }
        void OnDisable() { LifeLog.Add("OnDisable"); }
        void OnDestroy() { LifeLog.Add("OnDestroy"); }
        void OnHostTestPing() { LifeLog.Add("Ping"); }
        void OnHostTestCount(int count) { LifeLog.Add("Count " + count); }
    }

    public class SelfDisablingBehaviour : LoggingBehaviour
    {
        void Awake()
        {
            LifeLog.Add("Awake");
            NativeProbe.SetBehaviourEnabled(this, false);
        }
    }

    public class ThrowingAwakeBehaviour : LoggingBehaviour
    {
        void Awake()
        {
            LifeLog.Add("Awake");
            throw new InvalidOperationException("awake fails");
        }
    }

    // The update benchmark's behaviour: an Update that does nothing.
    public class EmptyUpdateBehaviour : MonoBehaviour
    {
        void Update()
        {
        }
    }

    public class DestroyAgainInOnDestroyBehaviour : MonoBehaviour
    {
        void Awake() { }

        void OnDestroy()
        {
            LifeLog.Add("OnDestroy");
            NativeProbe.DestroyImmediate(this);
        }
    }

    public class ThrowingUpdateBehaviour : MonoBehaviour
    {
        void Update()
        {
            LifeLog.Add("Throws");
            throw new InvalidOperationException("update fails");
        }
    }

    public class DestroyThenThrowInUpdateBehaviour : MonoBehaviour
    {
        void Update()
        {
            LifeLog.Add("Update");
            NativeProbe.DestroyImmediate(this);
            throw new InvalidOperationException("destroyed, then fails");
        }
    }

    public class LoggingAsset : ScriptableObject
    {
        void Awake() { LifeLog.Add("Awake"); }
        void OnEnable() { LifeLog.Add("OnEnable"); }
        void OnDisable() { LifeLog.Add("OnDisable"); }
        void OnDestroy() { LifeLog.Add("OnDestroy"); }
    }

    // Named calls: M409498 and M1285796 have one XXH32 (seed 0x8F37154B).
    public class NamedCalls : MonoBehaviour
    {
        void M409498() { LifeLog.Add("M409498"); }
        void M1285796() { LifeLog.Add("M1285796"); }
        void TakeInt(int value) { LifeLog.Add("int " + value); }
        void TakeDouble(double value) { LifeLog.Add("double " + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
        void TakeTwo(int a, int b) { LifeLog.Add("two"); }
        void TakeBehaviour(LoggingBehaviour behaviour) { LifeLog.Add("behaviour"); }
        void Pick(int value) { LifeLog.Add("pick int"); }
        void Pick(string value) { LifeLog.Add("pick " + value); }
        void Throws() { throw new InvalidOperationException("named call fails"); }

        public static object Boxed(int which)
        {
            switch (which)
            {
                case 0: return 2.7f;
                case 1: return "text";
                default: return 7;
            }
        }
    }

    public class SelfDestroyingAwakeBehaviour : LoggingBehaviour
    {
        void Awake()
        {
            LifeLog.Add("Awake");
            NativeProbe.DestroyImmediate(this);
        }
    }

    // Messages by name: each receiver logs its class; one class may destroy
    // an object when it is hit.
    public class MessageReceiver : MonoBehaviour
    {
        static string s_DestroyWhenHit;
        static int s_DestroyTarget;

        public static void DestroyWhenHit(string className, int instanceID)
        {
            s_DestroyWhenHit = className;
            s_DestroyTarget = instanceID;
        }

        void Hit()
        {
            LifeLog.Add(GetType().Name);
            if (GetType().Name == s_DestroyWhenHit)
            {
                s_DestroyWhenHit = null;
                NativeProbe.DestroyByID(s_DestroyTarget);
            }
        }

        void HitWith(int value) { LifeLog.Add(GetType().Name + " " + value); }
        void Tick() { LifeLog.Add("Tick"); }
        void Tock() { LifeLog.Add("Tock"); }

        // The message of the exception the invoke raised, or "".
        public static string TryInvoke(MonoBehaviour behaviour, string methodName, float repeatRate)
        {
            try
            {
                NativeProbe.InvokeDelayed(behaviour, methodName, 0f, repeatRate);
                return "";
            }
            catch (MiruxException e)
            {
                return e.Message;
            }
        }
    }

    public class ReceiverB : MessageReceiver
    {
    }

    public class ReceiverC : MessageReceiver
    {
    }
}
