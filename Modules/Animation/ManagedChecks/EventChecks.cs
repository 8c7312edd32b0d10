using System.Globalization;
using MiruxEngine;

namespace MiruxTests.Animation
{
    public enum StepKind
    {
        Walk,
        Run,
        Jump,
    }

    // Receives clip events; every call is written to one log the test reads.
    public class EventReceiver : MonoBehaviour
    {
        public static string log = "";
        public static AnimationEvent last;

        static void Write(string entry)
        {
            log += entry + ";";
        }

        void OnStep(float value)
        {
            Write("step " + value.ToString(CultureInfo.InvariantCulture));
        }

        void OnCount(int value)
        {
            Write("count " + value);
        }

        void OnText(string value)
        {
            Write("text " + value);
        }

        void OnRecord(AnimationEvent record)
        {
            last = record;
            Write("record");
        }

        void OnKind(StepKind kind)
        {
            Write("kind " + kind);
        }

        void OnTransform(Transform target)
        {
            Write(ReferenceEquals(target, null) ? "transform null" : "transform " + target.GetType().Name);
        }

        void OnTwo(int a, int b)
        {
            Write("two");
        }

        void OnVector(Vector3 value)
        {
            Write("vector");
        }
    }

    public static class EventChecks
    {
        public static string TakeLog()
        {
            string taken = EventReceiver.log;
            EventReceiver.log = "";
            return taken;
        }

        public static string DescribeLast()
        {
            AnimationEvent e = EventReceiver.last;
            if (e == null)
                return "none";
            AnimatorStateInfo state = e.animatorStateInfo;
            AnimatorClipInfo clip = e.animatorClipInfo;
            return string.Format(CultureInfo.InvariantCulture,
                "time {0} function {1} text {2} float {3} int {4} legacy {5} animator {6} sender {7} state {8} {9} {10} {11} clip {12} object {13}",
                e.time, e.functionName, e.stringParameter, e.floatParameter, e.intParameter, e.isFiredByLegacy, e.isFiredByAnimator,
                ReferenceEquals(e.animationState, null) ? "null" : e.animationState.name, state.nameHash, state.fullPathHash, state.length, state.loop,
                clip.weight, ReferenceEquals(e.objectReferenceParameter, null) ? "null" : e.objectReferenceParameter.GetType().Name);
        }
    }
}
