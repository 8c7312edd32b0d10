using System;
using System.Globalization;
using System.Runtime.InteropServices;
using MiruxEngine;
using MiruxEngine.Playables;

namespace MiruxTests.Animation
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Tint
    {
        public float r;
        public float g;
        public float b;
        public float a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Swatch
    {
        public int index;
        public Tint tint;
    }

    public class Holder
    {
        public float x;
    }

    public class DrivenBase : PlayableBehaviour
    {
        public float baseSpeed;
    }

    // A script playable's behaviour whose fields curves drive; Describe
    // shows them all, so a write that lands in the wrong place shows too.
    public class Driven : DrivenBase
    {
        public static float shared;
        public float speed;
        public double weight;
        public bool on;
        public Tint tint;
        public Swatch swatch;
        public Holder holder = new Holder();
        public float[] values = new float[2];
        public int count;

        public string Describe()
        {
            return string.Format(CultureInfo.InvariantCulture,
                "base {0} speed {1} weight {2} on {3} tint {4} {5} {6} {7} swatch {8} {9} holder {10} values {11} {12} count {13} shared {14}",
                baseSpeed, speed, weight, on, tint.r, tint.g, tint.b, tint.a, swatch.index, swatch.tint.a,
                holder == null ? "null" : holder.x.ToString(CultureInfo.InvariantCulture), values[0], values[1], count, shared);
        }
    }

    public class Walker : StateMachineBehaviour
    {
    }

    [SharedBetweenAnimators]
    public class SharedWalker : Walker
    {
    }

    public class PlainScript : MonoBehaviour
    {
    }

    public static class BindingChecks
    {
        static Driven s_Kept;

        // A fresh behaviour, kept alive while the engine writes into it.
        public static Driven MakeDriven()
        {
            Driven.shared = 0;
            s_Kept = new Driven();
            return s_Kept;
        }

        public static string Describe(Driven driven)
        {
            return driven.Describe();
        }
    }
}
