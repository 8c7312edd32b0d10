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
