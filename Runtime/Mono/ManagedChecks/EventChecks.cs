using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using MiruxEngine;
using MiruxEngine.Events;
using Object = MiruxEngine.Object;

namespace MiruxTests
{
    public class CallTarget : MonoBehaviour
    {
        public static List<string> heard = new List<string>();

        public void Hit()
        {
            heard.Add(name + " hit");
        }

        public void Take(float value)
        {
            heard.Add(name + " " + value.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        public void Count(int value)
        {
            heard.Add(name + " count " + value);
        }

        public void Say(string text)
        {
            heard.Add(name + " says " + (text ?? "null"));
        }

        public static void Always()
        {
            heard.Add("static");
        }
    }

    public class PlainTarget
    {
        public void Hit()
        {
            CallTarget.heard.Add("plain hit");
        }
    }

    // The internal call list, through reflection.
    class CallListProbe
    {
        static readonly Type s_Type = typeof(Object).Assembly.GetType("MiruxEngine.Events.InvokableCallList");
        readonly object m_List = Activator.CreateInstance(s_Type, true);

        object Call(string name, params object[] arguments)
        {
            return s_Type.GetMethod(name, BindingFlags.Public | BindingFlags.Instance).Invoke(m_List, arguments);
        }

        public void AddPersistent(BaseInvokableCall call) { Call("AddPersistentInvokableCall", call); }
        public void AddListener(BaseInvokableCall call) { Call("AddListener", call); }
        public void RemoveListener(object target, MethodInfo method) { Call("RemoveListener", target, method); }
        public void ClearPersistent() { Call("ClearPersistent"); }
        public List<BaseInvokableCall> Prepare() { return (List<BaseInvokableCall>)Call("PrepareInvoke"); }
        public bool NeedsUpdate { get { return (bool)s_Type.GetField("m_NeedsUpdate", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(m_List); } }
    }

    public static class InvokableCallChecks
    {
        static MethodInfo Method(string name)
        {
            return typeof(CallTarget).GetMethod(name);
        }

        static string Heard()
        {
            string text = string.Join(", ", CallTarget.heard.ToArray());
            CallTarget.heard.Clear();
            return text;
        }

        public static void CallsRunUnlessTheirTargetIsDestroyed()
        {
            Heard();
            CallTarget a = new GameObject("a").AddComponent<CallTarget>();
            Raise.Expect<ArgumentNullException>(() => new InvokableCall(null, Method("Hit")), "no target");
            Raise.Expect<ArgumentNullException>(() => new InvokableCall(a, null), "no method");
            Raise.Expect<ArgumentException>(() => new InvokableCall<float>(a, Method("Hit")), "a method that does not fit");

            new InvokableCall(a, Method("Hit")).Invoke();
            new InvokableCall(new MiruxAction(CallTarget.Always)).Invoke(null);
            new InvokableCall(new MiruxAction(new PlainTarget().Hit)).Invoke();
            Expect.Equal("a hit, static, plain hit", Heard(), "live, static and plain targets run");

            InvokableCall<float> gone = new InvokableCall<float>(a, Method("Take"));
            Object.DestroyImmediate(a.gameObject);
            gone.Invoke(1f);
            gone.Invoke(new object[] { 2f });
            new InvokableCall(a, Method("Hit")).Invoke();
            Expect.Equal("", Heard(), "a destroyed target is skipped silently, and a call can still be made for it");
            Raise.Expect<ArgumentException>(() => gone.Invoke(new object[] { 3 }), "a wrong argument throws even when the target is gone");
            Raise.Expect<NullReferenceException>(() => new InvokableCall((MiruxAction)null).Invoke(), "a call without a delegate");
        }

        public static void ArrayInvokesCheckTheirArguments()
        {
            Heard();
            CallTarget a = new GameObject("a").AddComponent<CallTarget>();
            InvokableCall<float> floatCall = new InvokableCall<float>(a, Method("Take"));
            floatCall.Invoke(new object[] { 1.5f });
            Raise.Expect<ArgumentException>(() => floatCall.Invoke(new object[] { 1f, 2f }), "length 2");
            Raise.Expect<ArgumentException>(() => floatCall.Invoke(new object[] { 1 }), "a boxed integer");
            Raise.Expect<NullReferenceException>(() => floatCall.Invoke(new object[] { null }), "null for a float");
            Raise.Expect<NullReferenceException>(() => floatCall.Invoke((object[])null), "no array");
            InvokableCall<string> stringCall = new InvokableCall<string>(a, Method("Say"));
            stringCall.Invoke(new object[] { null });
            CachedInvokableCall<int> cached = new CachedInvokableCall<int>(a, Method("Count"), 5);
            cached.Invoke(new object[0]);
            cached.Invoke((object[])null);
            cached.Invoke(9);
            Expect.Equal("a 1.5, a says null, a count 5, a count 5, a count 5", Heard(), "what ran");

            InvokableCall<int, string> two = new InvokableCall<int, string>(new MiruxAction<int, string>((n, s) => CallTarget.heard.Add(n + s)));
            two.Invoke(new object[] { 1, "x" });
            two.Invoke(2, "y");
            Raise.Expect<ArgumentException>(() => two.Invoke(new object[] { "x", 1 }), "arguments out of order");
            Expect.Equal("1x, 2y", Heard(), "two arguments");
            Object.DestroyImmediate(a.gameObject);
        }

        public static void FindMatchesTheTargetByReference()
        {
            CallTarget a = new GameObject("a").AddComponent<CallTarget>();
            CallTarget b = new GameObject("b").AddComponent<CallTarget>();
            InvokableCall call = new InvokableCall(a, Method("Hit"));
            Expect.True(call.Find(a, Method("Hit")), "same target and method");
            Expect.True(!call.Find(a, Method("Say")), "another method");
            Expect.True(!call.Find(b, Method("Hit")), "another target");
            Object.DestroyImmediate(a.gameObject);
            Object.DestroyImmediate(b.gameObject);
            Expect.True(a == null && b == null, "both destroyed compare equal to null");
            Expect.True(!call.Find(b, Method("Hit")), "yet do not match");
            Expect.True(call.Find(a, Method("Hit")), "the destroyed target itself still matches");
        }

        public static void TheListRunsPersistentCallsFirstAndRebuildsOnlyAfterAChange()
        {
            Heard();
            CallTarget a = new GameObject("a").AddComponent<CallTarget>();
            CallTarget b = new GameObject("b").AddComponent<CallTarget>();
            CallListProbe list = new CallListProbe();
            list.AddListener(new InvokableCall(b, Method("Hit")));
            list.AddPersistent(new InvokableCall(a, Method("Hit")));
            list.AddListener(new InvokableCall(new MiruxAction(CallTarget.Always)));
            List<BaseInvokableCall> executing = list.Prepare();
            foreach (BaseInvokableCall call in executing)
                call.Invoke(null);
            Expect.Equal("a hit, b hit, static", Heard(), "persistent first, then run-time in the order added");

            List<BaseInvokableCall> walk = list.Prepare();
            Expect.True(ReferenceEquals(walk, executing), "one executing list");
            for (int i = 0; i < walk.Count; i++)
            {
                if (i == 0)
                {
                    list.AddListener(new InvokableCall(a, Method("Hit")));
                    list.RemoveListener(b, Method("Hit"));
                }
                walk[i].Invoke(null);
            }
            Expect.Equal("a hit, b hit, static", Heard(), "changes during a walk wait for the next preparation");
            foreach (BaseInvokableCall call in list.Prepare())
                call.Invoke(null);
            Expect.Equal("a hit, static, a hit", Heard(), "the added one runs, the removed one not");

            list.AddListener(new InvokableCall(a, Method("Hit")));
            list.RemoveListener(a, Method("Hit"));
            Expect.Equal(2, list.Prepare().Count, "both matching run-time calls went, the persistent one stayed");
            list.ClearPersistent();
            Expect.Equal(1, list.Prepare().Count, "persistent calls cleared");
            list.RemoveListener(b, Method("Hit"));
            Expect.True(list.NeedsUpdate, "a removal that matched nothing still marks the list");
            Expect.Equal(1, list.Prepare().Count, "and changes nothing");
            Object.DestroyImmediate(a.gameObject);
            Object.DestroyImmediate(b.gameObject);
        }
    }
}

namespace MiruxTests
{
    public class FloatEvent : MiruxEvent<float>
    {
    }

    public class EventListener : MonoBehaviour
    {
        public static List<string> heard = new List<string>();

        public void NoArgument()
        {
            heard.Add(name + " none");
        }

        public void Value(float value)
        {
            heard.Add(name + " " + value.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        public void Boxed(object value)
        {
            heard.Add(name + " boxed");
        }

        public void Place(Transform transform)
        {
            heard.Add(name + " place " + (transform == null ? "null" : transform.name));
        }

        protected void Hidden(float value)
        {
            heard.Add(name + " hidden " + value);
        }

        public static void Static(float value)
        {
            heard.Add("static " + value);
        }
    }

    public class DerivedListener : EventListener
    {
    }

    // Stored listeners made the way the serializer fills them: private
    // fields set by reflection.
    static class StoredCalls
    {
        const BindingFlags kFields = BindingFlags.NonPublic | BindingFlags.Instance;
        static readonly Assembly s_Core = typeof(Object).Assembly;

        static void Set(object record, string field, object value)
        {
            record.GetType().GetField(field, kFields).SetValue(record, value);
        }

        static object Get(object record, string field)
        {
            return record.GetType().GetField(field, kFields).GetValue(record);
        }

        public static object NewCall()
        {
            return Activator.CreateInstance(s_Core.GetType("MiruxEngine.Events.PersistentCall"), true);
        }

        public static object Add(MiruxEventBase target, Object listener, string method, int mode, int state = 2)
        {
            object call = NewCall();
            Set(call, "m_Target", listener);
            Set(call, "m_MethodName", method);
            Set(call, "m_Mode", Enum.ToObject(s_Core.GetType("MiruxEngine.Events.PersistentCallMode"), mode));
            Set(call, "m_CallState", state);
            object group = typeof(MiruxEventBase).GetField("m_PersistentCalls", kFields).GetValue(target);
            IList calls = (IList)Get(group, "m_Calls");
            calls.Add(call);
            return call;
        }

        public static void SetArgument(object call, string field, object value)
        {
            Set(Get(call, "m_Arguments"), field, value);
        }

        public static object Argument(object call, string field)
        {
            return Get(Get(call, "m_Arguments"), field);
        }

        public static object Read(object call, string field)
        {
            return Get(call, field);
        }

        public static void AfterDeserialize(object record)
        {
            ((ISerializationCallbackReceiver)record).OnAfterDeserialize();
        }

        public static object Arguments(object call)
        {
            return Get(call, "m_Arguments");
        }
    }

    public static class EventChecks
    {
        static string Heard()
        {
            string text = string.Join(", ", EventListener.heard.ToArray());
            EventListener.heard.Clear();
            return text;
        }

        public static void StoredListenersRunFirstByTheirMode()
        {
            Heard();
            EventListener a = new GameObject("a").AddComponent<EventListener>();
            EventListener b = new GameObject("b").AddComponent<EventListener>();
            FloatEvent onValue = new FloatEvent();
            onValue.Invoke(1f);
            Expect.Equal("", Heard(), "a new event runs nothing");

            onValue.AddListener(b.Value);
            object stored = StoredCalls.Add(onValue, a, "Value", 4);
            StoredCalls.SetArgument(stored, "m_FloatArgument", 2.5f);
            StoredCalls.Add(onValue, a, "NoArgument", 1);
            StoredCalls.Add(onValue, a, "Value", 0);
            StoredCalls.Add(onValue, a, "Value", 7);
            StoredCalls.Add(onValue, a, "Value", -1);
            StoredCalls.Add(onValue, a, "Value", 0, 0);
            StoredCalls.Add(onValue, a, "Value", 0, 1);
            StoredCalls.Add(onValue, a, "Missing", 1);
            StoredCalls.Add(onValue, null, "Value", 0);
            StoredCalls.Add(onValue, a, "", 0);
            StoredCalls.AfterDeserialize(onValue);
            onValue.AddListener(EventListener.Static);
            onValue.Invoke(9f);
            Expect.Equal("a 2.5, a none, a 9, a 9, b 9, static 9", Heard(),
                "stored calls in stored order by mode, off, unknown and broken ones skipped, then run-time ones");

            Object.DestroyImmediate(b.gameObject);
            onValue.Invoke(1f);
            Expect.Equal("a 2.5, a none, a 1, a 1, static 1", Heard(), "a destroyed target is skipped silently");
            Object.DestroyImmediate(a.gameObject);
        }

        public static void ListenersChangedDuringAnInvocationWaitForTheNext()
        {
            Heard();
            EventListener a = new GameObject("a").AddComponent<EventListener>();
            EventListener b = new GameObject("b").AddComponent<EventListener>();
            FloatEvent onValue = new FloatEvent();
            bool changed = false;
            MiruxAction<float> changer = null;
            changer = value =>
            {
                if (changed)
                    return;
                changed = true;
                onValue.AddListener(a.Value);
                onValue.RemoveListener(b.Value);
            };
            onValue.AddListener(changer);
            onValue.AddListener(b.Value);
            onValue.Invoke(1f);
            Expect.Equal("b 1", Heard(), "the removed listener still runs, the added one not yet");
            onValue.Invoke(2f);
            Expect.Equal("a 2", Heard(), "from the next invocation on");

            StoredCalls.Add(onValue, b, "Value", 4);
            onValue.Invoke(3f);
            Expect.Equal("a 3", Heard(), "stored calls are built once per load");
            StoredCalls.AfterDeserialize(onValue);
            onValue.Invoke(3f);
            Expect.Equal("b 0, a 3", Heard(), "after a load the stored call is built and runs first");
            StoredCalls.AfterDeserialize(onValue);
            StoredCalls.Add(onValue, a, "NoArgument", 1);
            onValue.Invoke(4f);
            Expect.Equal("b 0, a none, a 4", Heard(), "a load drops the built stored calls and keeps the run-time ones");
            Object.DestroyImmediate(a.gameObject);
            Object.DestroyImmediate(b.gameObject);
        }

        public static void NullListenersAreRefusedWithAWarning()
        {
            Heard();
            EventListener a = new GameObject("a").AddComponent<EventListener>();
            FloatEvent onValue = new FloatEvent();
            onValue.AddListener(null);
            onValue.AddListener(a.Value);
            onValue.Invoke(5f);
            Expect.Equal("a 5", Heard(), "the other listeners run");
            MiruxEvent plain = new MiruxEvent();
            plain.AddListener(a.NoArgument);
            plain.Invoke();
            Raise.Expect<NullReferenceException>(() => plain.RemoveListener(null), "removing null");
            plain.RemoveListener(a.NoArgument);
            plain.Invoke();
            Expect.Equal("a none", Heard(), "a plain event, then without its listener");
            Object.DestroyImmediate(a.gameObject);
        }

        public static void MethodsAreFoundOnTheClassChainWithAgreeingParameters()
        {
            DerivedListener d = new GameObject("d").AddComponent<DerivedListener>();
            Type[] oneFloat = { typeof(float) };
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "Value", oneFloat) != null, "declared on a base class");
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "Hidden", oneFloat) != null, "non-public on a base class");
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "Static", oneFloat) == null, "never a static method");
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "Boxed", oneFloat) == null, "a float never goes to an object parameter");
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "GetInstanceID", new Type[0]) != null, "the engine object class is searched");
            Expect.True(MiruxEventBase.GetValidMethodInfo(d, "GetHashCode", new Type[0]) != null, "an override on the way up");
            Expect.True(MiruxEventBase.GetValidMethodInfo(new object(), "GetHashCode", new Type[0]) == null, "the root class never is");
            Raise.Expect<NullReferenceException>(() => MiruxEventBase.GetValidMethodInfo(null, "Value", oneFloat), "no target");
            Object.DestroyImmediate(d.gameObject);
        }

        public static void ObjectArgumentsResolveTheirStoredType()
        {
            Heard();
            EventListener a = new GameObject("a").AddComponent<EventListener>();
            MiruxEvent onPlace = new MiruxEvent();
            object fits = StoredCalls.Add(onPlace, a, "Place", 2);
            StoredCalls.SetArgument(fits, "m_ObjectArgumentAssemblyTypeName", "MiruxEngine.Transform");
            StoredCalls.SetArgument(fits, "m_ObjectArgument", a.transform);
            object misfit = StoredCalls.Add(onPlace, a, "Place", 2);
            StoredCalls.SetArgument(misfit, "m_ObjectArgumentAssemblyTypeName", "MiruxEngine.Transform, MiruxEngine.CoreModule");
            StoredCalls.SetArgument(misfit, "m_ObjectArgument", a.gameObject);
            object unknown = StoredCalls.Add(onPlace, a, "Place", 2);
            StoredCalls.SetArgument(unknown, "m_ObjectArgumentAssemblyTypeName", "Nowhere.Nothing");
            onPlace.Invoke();
            Expect.Equal("a place a, a place null", Heard(),
                "a bare core-module name resolves, a misfit object is passed as null, an unknown type finds no Place(Object)");

            object tidy = StoredCalls.NewCall();
            StoredCalls.SetArgument(tidy, "m_ObjectArgumentAssemblyTypeName", "Game.Door, Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
            StoredCalls.AfterDeserialize(StoredCalls.Arguments(tidy));
            Expect.Equal("Game.Door, Game", (string)StoredCalls.Argument(tidy, "m_ObjectArgumentAssemblyTypeName"), "tidied");
            StoredCalls.SetArgument(tidy, "m_ObjectArgumentAssemblyTypeName", "A, B, PublicKeyToken=null, Culture=neutral");
            StoredCalls.AfterDeserialize(StoredCalls.Arguments(tidy));
            Expect.Equal("A, B", (string)StoredCalls.Argument(tidy, "m_ObjectArgumentAssemblyTypeName"), "cut at the earliest marker");
            StoredCalls.SetArgument(tidy, "m_ObjectArgumentAssemblyTypeName", null);
            StoredCalls.AfterDeserialize(StoredCalls.Arguments(tidy));
            Expect.True(StoredCalls.Argument(tidy, "m_ObjectArgumentAssemblyTypeName") == null, "null stays null");

            object fresh = StoredCalls.NewCall();
            Expect.Equal(0, Convert.ToInt32(StoredCalls.Read(fresh, "m_Mode")), "a new call has mode 0");
            Expect.Equal(2, (int)StoredCalls.Read(fresh, "m_CallState"), "and call state 2");
            Expect.True(StoredCalls.Argument(fresh, "m_ObjectArgument") == null && (int)StoredCalls.Argument(fresh, "m_IntArgument") == 0
                && (float)StoredCalls.Argument(fresh, "m_FloatArgument") == 0f && StoredCalls.Argument(fresh, "m_StringArgument") == null
                && !(bool)StoredCalls.Argument(fresh, "m_BoolArgument"), "and an empty argument record");
            Object.DestroyImmediate(a.gameObject);
        }
    }
}

namespace MiruxTests
{
    public class ColorListener : MonoBehaviour
    {
        public static List<string> heard = new List<string>();

        public void Take(Color value)
        {
            heard.Add("stored " + value);
        }

        public void Ping()
        {
            heard.Add("ping");
        }
    }

    // Each value-type instance the engine and its scripts use, run through
    // the typed path and the array path of its event and call.
    public static class GenericInstanceChecks
    {
        static void OneArgument<T>(T value, object wrong) where T : struct
        {
            string what = typeof(T).Name;
            MiruxEvent<T> onValue = new MiruxEvent<T>();
            T got = default(T);
            int calls = 0;
            onValue.AddListener(v => { got = v; calls++; });
            onValue.Invoke(value);
            Expect.True(calls == 1 && got.Equals(value), what + ": the event hands the value to its listener");

            InvokableCall<T> call = new InvokableCall<T>(new MiruxAction<T>(v => { got = v; calls++; }));
            got = default(T);
            call.Invoke(new object[] { value });
            Expect.True(calls == 2 && got.Equals(value), what + ": the array invoke unboxes");
            Raise.Expect<ArgumentException>(() => call.Invoke(new object[] { wrong }), what + ": another type");
            Raise.Expect<NullReferenceException>(() => call.Invoke(new object[] { null }), what + ": null");
        }

        public static void ValueTypeInstancesRunBothPaths()
        {
            OneArgument(true, 1);
            OneArgument(7, 7f);
            OneArgument(2.5f, 2.5);
            OneArgument(new Color(0.1f, 0.2f, 0.3f, 0.4f), new Vector4(0.1f, 0.2f, 0.3f, 0.4f));
            OneArgument(new Vector2(1f, 2f), new Vector3(1f, 2f, 0f));
            OneArgument(new Vector3(1f, 2f, 3f), new Vector2(1f, 2f));

            List<string> heard = new List<string>();
            MiruxEvent<int, bool> intBool = new MiruxEvent<int, bool>();
            intBool.AddListener((a, b) => heard.Add(a + " " + b));
            intBool.Invoke(3, true);
            MiruxEvent<float, float> floats = new MiruxEvent<float, float>();
            floats.AddListener((a, b) => heard.Add(a + "+" + b));
            floats.Invoke(1f, 2f);
            MiruxEvent<float, float, float> threeFloats = new MiruxEvent<float, float, float>();
            threeFloats.AddListener((a, b, c) => heard.Add(a + "," + b + "," + c));
            threeFloats.Invoke(1f, 2f, 3f);
            MiruxEvent<Color, float, bool> tween = new MiruxEvent<Color, float, bool>();
            tween.AddListener((c, t, done) => heard.Add(c.r + " at " + t + " " + done));
            tween.Invoke(new Color(0.5f, 0f, 0f, 1f), 0.25f, false);
            MiruxEvent<string, bool> named = new MiruxEvent<string, bool>();
            named.AddListener((s, b) => heard.Add(s + " " + b));
            named.Invoke(null, false);
            Expect.Equal("3 True, 1+2, 1,2,3, 0.5 at 0.25 False,  False", string.Join(", ", heard.ToArray()), "two and three arguments");

            InvokableCall<string> text = new InvokableCall<string>(new MiruxAction<string>(s => heard.Add(s)));
            Raise.Expect<ArgumentException>(() => text.Invoke(new object[] { new object() }), "a shared reference body still checks its own type");
            text.Invoke(new object[] { null });
        }

        // Stored calls of mode 0 get the colour unboxed; a call of another
        // kind gets the event's kept argument array and ignores it.
        public static void AColourEventReachesStoredCallsOnBothPaths()
        {
            ColorListener.heard.Clear();
            ColorListener listener = new GameObject("c").AddComponent<ColorListener>();
            MiruxEvent<Color> onColor = new MiruxEvent<Color>();
            StoredCalls.Add(onColor, listener, "Take", 0);
            StoredCalls.Add(onColor, listener, "Ping", 1);
            onColor.AddListener(c => ColorListener.heard.Add("run-time " + c));
            Color value = new Color(1f, 0.5f, 0.25f, 1f);
            onColor.Invoke(value);
            onColor.Invoke(value);
            string expected = "stored " + value + ", ping, run-time " + value;
            Expect.Equal(expected + ", " + expected, string.Join(", ", ColorListener.heard.ToArray()), "every kind of call, twice");
            Object.DestroyImmediate(listener.gameObject);
        }
    }
}

namespace MiruxTests
{
    public class EventBenchListener : MonoBehaviour
    {
        public float sum;

        public void Take(float value)
        {
            sum += value;
        }

        public void Ping()
        {
            sum += 1f;
        }
    }

    // The event benchmark's loops: each invokes `count` times.
    public static class ScriptEventLoops
    {
        static MiruxEvent<float> s_One;
        static MiruxEvent<float> s_Ten;
        static MiruxEvent<float> s_Stored;
        static MiruxEvent<float> s_Boxing;
        static Action<float> s_Plain;
        static float s_Sum;

        static void Take(float value)
        {
            s_Sum += value;
        }

        public static void Prepare(EventBenchListener listener)
        {
            s_One = new MiruxEvent<float>();
            s_One.AddListener(Take);
            s_Ten = new MiruxEvent<float>();
            s_Plain = null;
            for (int i = 0; i < 10; i++)
            {
                s_Ten.AddListener(Take);
                s_Plain += Take;
            }
            s_Stored = new MiruxEvent<float>();
            object call = StoredCalls.Add(s_Stored, listener, "Take", 4);
            StoredCalls.SetArgument(call, "m_FloatArgument", 1f);
            s_Boxing = new MiruxEvent<float>();
            StoredCalls.Add(s_Boxing, listener, "Ping", 1);
            s_One.Invoke(0f);
            s_Ten.Invoke(0f);
            s_Stored.Invoke(0f);
            s_Boxing.Invoke(0f);
        }

        static void Run(MiruxEvent<float> onValue, int count)
        {
            for (int i = 0; i < count; i++)
                onValue.Invoke(1f);
        }

        public static void OneListenerLoop(int count) { Run(s_One, count); }
        public static void TenListenersLoop(int count) { Run(s_Ten, count); }
        public static void StoredCallLoop(int count) { Run(s_Stored, count); }
        public static void BoxingCallLoop(int count) { Run(s_Boxing, count); }

        public static void PlainActionLoop(int count)
        {
            for (int i = 0; i < count; i++)
                s_Plain(1f);
        }
    }
}

namespace MiruxTests
{
    [Serializable]
    public class StoredFloatEvent : MiruxEvent<float>
    {
    }

    // A script whose event a scene wires to another object's methods.
    public class StoredEventHolder : MonoBehaviour
    {
        public StoredFloatEvent onHit = new StoredFloatEvent();
    }

    public static class StoredEventChecks
    {
        static string Heard()
        {
            string text = string.Join(", ", EventListener.heard.ToArray());
            EventListener.heard.Clear();
            return text;
        }

        // Run after the scene holding "Holder" (its event wired to "Door")
        // has loaded.
        public static void TheLoadedEventCallsTheWiredMethods()
        {
            Heard();
            StoredEventHolder holder = GameObject.Find("Holder").GetComponent<StoredEventHolder>();
            EventListener door = GameObject.Find("Door").GetComponent<EventListener>();
            Expect.True(holder != null && door != null, "both scripts are loaded");
            holder.onHit.AddListener(EventListener.Static);
            holder.onHit.Invoke(9f);
            Expect.Equal("Door 2.5, Door none, Door 9, static 9", Heard(),
                "the stored calls, by their modes and in stored order (the one off skipped), then the run-time one");

            // A later load: the built calls go, the run-time one stays, and
            // the next invocation builds the stored ones again.
            StoredCalls.AfterDeserialize(holder.onHit);
            StoredCalls.Add(holder.onHit, door, "NoArgument", 1);
            holder.onHit.Invoke(4f);
            Expect.Equal("Door 2.5, Door none, Door 4, Door none, static 4", Heard(),
                "rebuilt from the stored calls once, run-time calls kept");
        }
    }
}
