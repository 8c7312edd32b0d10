using System;
using System.Globalization;
using System.Text;
using MiruxEngine;
using MiruxEngine.Playables;

namespace MiruxTests.Director
{
    // Writes every callback the graph delivers, with the deltas it saw.
    public class RecordingBehaviour : PlayableBehaviour
    {
        public static StringBuilder Log = new StringBuilder();

        static void Write(string text)
        {
            Log.Append(text).Append(';');
        }

        static string Delta(PlayableFrameInfo info)
        {
            return info.deltaTime.ToString("R", CultureInfo.InvariantCulture);
        }

        public override void OnPlayableCreate(Playable playable) { Write("OnPlayableCreate"); }
        public override void OnGraphStart(Playable playable) { Write("OnGraphStart"); }
        public override void OnGraphStop(Playable playable) { Write("OnGraphStop"); }
        public override void OnPlayableDestroy(Playable playable) { Write("OnPlayableDestroy"); }
        public void OnBehaviourPlay(Playable playable, PlayableFrameInfo info) { Write("OnBehaviourPlay"); }
        public void OnBehaviourPause(Playable playable, PlayableFrameInfo info) { Write("OnBehaviourPause"); }
        public override void PrepareFrame(Playable playable, PlayableFrameInfo info) { Write("PrepareFrame " + Delta(info)); }

        public override void ProcessFrame(Playable playable, PlayableFrameInfo info, object playerData)
        {
            Write("ProcessFrame " + Delta(info) + " " + (playerData == null ? "null" : playerData.ToString()));
        }
    }

    public static class PlayableChecks
    {
        public static string TakeLog()
        {
            string text = RecordingBehaviour.Log.ToString();
            RecordingBehaviour.Log.Length = 0;
            return text;
        }

        // A script playable under a script output: what a timeline track does.
        public static string Build(PlayableGraph graph)
        {
            ScriptPlayable<RecordingBehaviour> playable = ScriptPlayable<RecordingBehaviour>.Create(graph);
            ScriptPlayableOutput output = ScriptPlayableOutput.Create(graph, "Recorder");
            output.SetSourcePlayable(playable);
            if (!playable.IsValid() || playable.GetBehaviour() == null)
                return "the script playable was not made";
            if (output.GetSourcePlayable().GetHandle() != playable.GetHandle())
                return "the output lost its source";
            return "ok";
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (ArgumentNullException e)
            {
                return e.GetType().Name + ": " + e.ParamName;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // One line per case: what each kind of bad handle raises.
        public static string HandleChecks(PlayableGraph graph)
        {
            StringBuilder lines = new StringBuilder();
            Playable deleted = Playable.Create(graph);
            Playable other = Playable.Create(graph);
            PlayableHandle deletedHandle = deleted.GetHandle();
            lines.Append(deletedHandle.IsValid()).Append('\n');
            lines.Append(Raised(() => new PlayableHandle().GetTime())).Append('\n');
            lines.Append(Raised(() => PlayableHandle.Null.GetTime())).Append('\n');
            lines.Append(Raised(() => new PlayableGraph().GetPlayableCount())).Append('\n');
            lines.Append(Raised(() => other.SetInputCount(-1))).Append('\n');
            lines.Append(PlayableHandle.Null == new PlayableHandle()).Append('\n');
            lines.Append(PlayableHandle.Null == PlayableHandle.Null).Append('\n');
            lines.Append(PlayableHandle.Null.Equals(Playable.Null)).Append('\n');
            lines.Append(other.GetInput(0).GetHandle() == PlayableHandle.Null).Append('\n');
            lines.Append(Raised(() => other.SetInputWeight(0, 0.5f))).Append('\n');
            lines.Append(new PropertyName("m_Enabled") == new PropertyName("m_Enabled")).Append(' ').Append(new PropertyName("").GetHashCode()).Append('\n');
            return lines.ToString();
        }

        public static string StaleHandle(PlayableHandle handle)
        {
            StringBuilder lines = new StringBuilder();
            lines.Append(handle.IsValid()).Append('\n');
            lines.Append(Raised(() => handle.GetTime())).Append('\n');
            lines.Append(handle.GetScriptInstanceAs<RecordingBehaviour>() == null).Append('\n');
            return lines.ToString();
        }

        public static string SetSource(ScriptPlayableOutput output, Playable source)
        {
            return Raised(() => output.SetSourcePlayable(source));
        }

        // A resolver whose table has the name with a destroyed object: the
        // entry wins over the default.
        class Table : IExposedPropertyTable
        {
            public bool Has;
            public void SetReferenceValue(PropertyName id, MiruxEngine.Object value) {}
            public MiruxEngine.Object GetReferenceValue(PropertyName id, out bool idValid) { idValid = Has; return null; }
            public void ClearReferenceValue(PropertyName id) {}
        }

        public static string ResolveChecks(MiruxEngine.Object fallback)
        {
            ExposedReference<MiruxEngine.Object> reference = new ExposedReference<MiruxEngine.Object>();
            reference.exposedName = new PropertyName("Target");
            reference.defaultValue = fallback;
            StringBuilder lines = new StringBuilder();
            lines.Append(ReferenceEquals(reference.Resolve(null), fallback)).Append(' ');
            lines.Append(ReferenceEquals(reference.Resolve(new Table { Has = false }), fallback)).Append(' ');
            lines.Append(ReferenceEquals(reference.Resolve(new Table { Has = true }), null));
            return lines.ToString();
        }
    }
}

namespace MiruxTests.Director
{
    // A playable asset as a timeline clip is one: two seconds and a half,
    // making a playable with two inputs.
    public class TwoInputAsset : PlayableAsset
    {
        public override double duration { get { return 2.5; } }

        public override Playable CreatePlayable(PlayableGraph graph, MiruxEngine.GameObject owner)
        {
            return Playable.Create(graph, 2);
        }
    }
}
