using System;
using System.Collections;
using System.Globalization;
using MiruxEngine;

namespace MiruxTests.Animation
{
    // The legacy animation script API over a component the test made: its
    // clips "Walk" (2 s) and "Run" (1 s), "Walk" its default clip. Each check
    // answers "" when everything held, else what did not.
    public static class ApiChecks
    {
        static AnimationState s_Kept;

        static bool Near(float expected, float actual)
        {
            return Math.Abs(expected - actual) <= 1e-5f;
        }

        static string Text(float value)
        {
            return value.ToString(CultureInfo.InvariantCulture);
        }

        public static string StatesAreReadAndWrittenByName(MiruxEngine.Animation animation)
        {
            int count = 0;
            foreach (AnimationState state in animation)
                count++;
            if (count != 2)
                return "the enumerator saw " + count + " states";
            if (animation["walk"] != null)
                return "a name differing in case found a state";
            AnimationState walk = animation["Walk"];
            if (walk == null || walk.name != "Walk" || walk.clip == null || walk.clip.name != "Walk")
                return "Walk is not found with its clip";
            if (!ReferenceEquals(walk, animation["Walk"]))
                return "a second look-up made a second handle";
            if (!Near(2, walk.length))
                return "Walk's length is " + Text(walk.length);
            walk.normalizedTime = 0.5f;
            if (!Near(1, walk.time) || !Near(0.5f, walk.normalizedTime))
                return "normalized time 0.5 gave time " + Text(walk.time);
            walk.normalizedSpeed = -0.5f;
            if (!Near(-1, walk.speed) || !Near(-0.5f, walk.normalizedSpeed))
                return "normalized speed -0.5 gave speed " + Text(walk.speed);
            walk.speed = 1;
            walk.time = 0;
            if (animation.isPlaying || animation.IsPlaying("Walk"))
                return "something plays before Play";
            if (!animation.Play("Walk") || !animation.IsPlaying("Walk") || !animation.isPlaying)
                return "Play did not start Walk";
            if (!animation.Play("Missing"))
                return "Play of a missing state answered false";
            animation.Stop("Walk");
            if (animation.IsPlaying("Walk"))
                return "Stop by name left Walk playing";
            if (!animation.Play() || !animation.IsPlaying("Walk"))
                return "Play without a name did not start the default clip";
            animation.Stop();
            if (animation.isPlaying)
                return "Stop left something playing";
            IEnumerator states = animation.GetEnumerator();
            while (states.MoveNext())
            {
            }
            try
            {
                object past = states.Current;
                return "a state past the end was handed out: " + past;
            }
            catch (MiruxException e)
            {
                if (e.Message != "Animation State out of bounds!")
                    return "past the end raised " + e.Message;
            }
            return "";
        }

        public static string ClipsAnswerTheirSettings(AnimationClip clip)
        {
            // No muscle clip: no root motion, whatever the curves.
            if (!clip.legacy || clip.hasRootMotion || !Near(30, clip.frameRate) || !Near(2, clip.length))
                return "legacy " + clip.legacy + " root motion " + clip.hasRootMotion + " rate " + Text(clip.frameRate) + " length " + Text(clip.length);
            clip.wrapMode = WrapMode.PingPong;
            if (clip.wrapMode != WrapMode.PingPong)
                return "the wrap mode did not stay";
            clip.wrapMode = WrapMode.Default;
            AnimationClip made = new AnimationClip();
            if (made == null)
                return "a clip made by a script has no engine clip";
            return "";
        }

        // Samples the clip on an object of its own at 0.5 s.
        public static string SampledAt(AnimationClip clip, GameObject target)
        {
            clip.SampleAnimation(target, 0.5f);
            Vector3 p = target.transform.localPosition;
            return Text(p.x) + " " + Text(p.y) + " " + Text(p.z);
        }

        public static void AddPart(MiruxEngine.Animation animation, AnimationClip clip)
        {
            animation.AddClip(clip, "Part", 0, 2, true);
        }

        public static void KeepWalk(MiruxEngine.Animation animation)
        {
            s_Kept = animation["Walk"];
        }

        // After the component is gone: the kept handle and the component's
        // wrapper raise, and nothing is reached.
        public static string GoneObjectsRaise(MiruxEngine.Animation animation)
        {
            try
            {
                float time = s_Kept.time;
                return "a stale state answered " + Text(time);
            }
            catch (NullReferenceException e)
            {
                if (e.Message != "GetRef")
                    return "a stale state raised " + e.Message;
            }
            if (s_Kept != null)
                return "a stale state is not equal to null";
            try
            {
                animation.Play("Walk");
                return "a destroyed component played";
            }
            catch (NullReferenceException)
            {
            }
            try
            {
                new AnimationClip().SampleAnimation(null, 0);
                return "sampling onto null ran";
            }
            catch (NullReferenceException)
            {
            }
            return "";
        }
    }
}
