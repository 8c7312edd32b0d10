using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine.Playables
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }

    // Every playable value type answers its handle.
    public interface IPlayable
    {
        PlayableHandle GetHandle();
    }

    public interface IPlayableOutput
    {
        PlayableOutputHandle GetHandle();
    }

    // A native playable node and the version it had when taken: passed to the
    // engine by reference, checked there on every call.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static PlayableHandle Null
        {
            get { return new PlayableHandle { m_Handle = IntPtr.Zero, m_Version = 10 }; }
        }

        public static bool operator==(PlayableHandle x, PlayableHandle y) { return AreSame(x, y); }
        public static bool operator!=(PlayableHandle x, PlayableHandle y) { return !AreSame(x, y); }

        internal static bool AreSame(PlayableHandle x, PlayableHandle y)
        {
            return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version;
        }

        public override bool Equals(object p)
        {
            return p != null && p.GetType() == typeof(PlayableHandle) && AreSame(this, (PlayableHandle)p);
        }

        public override int GetHashCode()
        {
            return (int)m_Handle.ToInt64() ^ m_Version;
        }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public Type GetPlayableType() { return INTERNAL_CALL_GetPlayableTypeOf(ref this); }
        public bool IsPlayableOfType<T>() { return GetPlayableType() == typeof(T); }

        public T GetScriptInstanceAs<T>() where T : class
        {
            if (!IsValid())
                return null;
            object instance = INTERNAL_CALL_GetScriptInstance(ref this);
            return instance == null ? null : (T)instance;
        }

        internal void SetScriptInstance(object scriptInstance) { INTERNAL_CALL_SetScriptInstance(ref this, scriptInstance); }

        public PlayableGraph GetGraph()
        {
            PlayableGraph graph = new PlayableGraph();
            INTERNAL_CALL_GetGraphInternal(ref this, ref graph);
            return graph;
        }

        public int GetInputCount() { return INTERNAL_CALL_GetInputCountInternal(ref this); }
        public void SetInputCount(int value) { INTERNAL_CALL_SetInputCountInternal(ref this, value); }
        public PlayState GetPlayState() { return INTERNAL_CALL_GetPlayStateInternal(ref this); }
        public void SetPlayState(PlayState value) { INTERNAL_CALL_SetPlayStateInternal(ref this, value); }
        public void SetSpeed(double value) { INTERNAL_CALL_SetSpeedInternal(ref this, value); }
        public double GetTime() { return INTERNAL_CALL_GetTimeInternal(ref this); }
        public void SetTime(double value) { INTERNAL_CALL_SetTimeInternal(ref this, value); }
        public void SetDuration(double value) { INTERNAL_CALL_SetDurationInternal(ref this, value); }
        public void SetPropagateSetTime(bool value) { INTERNAL_CALL_SetPropagateSetTimeInternal(ref this, value); }

        public PlayableHandle GetInput(int inputPort)
        {
            PlayableHandle input = new PlayableHandle();
            INTERNAL_CALL_GetInputInternal(ref this, inputPort, ref input);
            return input;
        }

        public float GetInputWeight(int inputIndex)
        {
            CheckInputIndex(inputIndex);
            return INTERNAL_CALL_GetInputWeightFromIndexInternal(ref this, inputIndex);
        }

        public bool SetInputWeight(int inputIndex, float weight)
        {
            CheckInputIndex(inputIndex);
            INTERNAL_CALL_SetInputWeightFromIndexInternal(ref this, inputIndex, weight);
            return true;
        }

        public void SetInputWeight(PlayableHandle input, float weight)
        {
            INTERNAL_CALL_SetInputWeightInternal(ref this, ref input, weight);
        }

        internal bool CheckInputIndex(int inputIndex) { return CheckInputIndex(inputIndex, false); }

        internal bool CheckInputIndex(int inputIndex, bool acceptAny)
        {
            if (inputIndex == -1 && acceptAny)
                return true;
            if (inputIndex < 0)
                throw new IndexOutOfRangeException("Index must be greater than 0");
            if (inputIndex < GetInputCount())
                return true;
            throw new IndexOutOfRangeException("inputIndex " + inputIndex + " is greater than the number of available inputs (" + GetInputCount() + ").");
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_IsValidInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static object INTERNAL_CALL_GetScriptInstance(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetScriptInstance(ref PlayableHandle playable, object scriptInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Type INTERNAL_CALL_GetPlayableTypeOf(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static PlayState INTERNAL_CALL_GetPlayStateInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetPlayStateInternal(ref PlayableHandle playable, PlayState value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetSpeedInternal(ref PlayableHandle playable, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static double INTERNAL_CALL_GetTimeInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetTimeInternal(ref PlayableHandle playable, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetDurationInternal(ref PlayableHandle playable, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetPropagateSetTimeInternal(ref PlayableHandle playable, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetGraphInternal(ref PlayableHandle playable, ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static int INTERNAL_CALL_GetInputCountInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetInputCountInternal(ref PlayableHandle playable, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetInputInternal(ref PlayableHandle playable, int index, ref PlayableHandle input);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetInputWeightFromIndexInternal(ref PlayableHandle playable, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static float INTERNAL_CALL_GetInputWeightFromIndexInternal(ref PlayableHandle playable, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetInputWeightInternal(ref PlayableHandle playable, ref PlayableHandle input, float weight);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Playable : IPlayable, IEquatable<Playable>
    {
        PlayableHandle m_Handle;

        static readonly Playable m_NullPlayable = new Playable(PlayableHandle.Null);

        public static Playable Null { get { return m_NullPlayable; } }

        internal Playable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public static Playable Create(PlayableGraph graph, int inputCount = 0)
        {
            Playable playable = new Playable(graph.CreatePlayableHandle());
            playable.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public Type GetPlayableType() { return m_Handle.GetPlayableType(); }
        public bool IsPlayableOfType<T>() where T : struct, IPlayable { return m_Handle.IsPlayableOfType<T>(); }
        public bool Equals(Playable other) { return GetHandle() == other.GetHandle(); }
    }

    // A graph of playables, by native node and version.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public bool IsPlaying() { return INTERNAL_CALL_IsPlayingInternal(ref this); }
        public IExposedPropertyTable GetResolver() { return INTERNAL_CALL_GetResolverInternal(ref this) as IExposedPropertyTable; }
        public int GetPlayableCount() { return INTERNAL_CALL_GetPlayableCountInternal(ref this); }
        public int GetRootPlayableCount() { return INTERNAL_CALL_GetRootPlayableCountInternal(ref this); }

        public Playable GetRootPlayable(int index)
        {
            PlayableHandle handle = PlayableHandle.Null;
            INTERNAL_CALL_GetRootPlayableInternal(index, ref this, ref handle);
            return new Playable(handle);
        }

        internal PlayableHandle CreatePlayableHandle()
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!INTERNAL_CALL_CreatePlayableHandleInternal(ref this, ref handle))
                return PlayableHandle.Null;
            return handle;
        }

        internal static bool CreateScriptOutputInternal(ref PlayableGraph graph, string name, out PlayableOutputHandle handle)
        {
            handle = PlayableOutputHandle.Null;
            return INTERNAL_CALL_CreateScriptOutputInternal(ref graph, name, ref handle);
        }

        internal static bool ConnectInternal(ref PlayableGraph graph, PlayableHandle source, int sourceOutputPort, PlayableHandle destination, int destinationInputPort)
        {
            return INTERNAL_CALL_ConnectInternal(ref graph, ref source, sourceOutputPort, ref destination, destinationInputPort);
        }

        public bool Connect<U, V>(U source, int sourceOutputPort, V destination, int destinationInputPort)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            return ConnectInternal(ref this, source.GetHandle(), sourceOutputPort, destination.GetHandle(), destinationInputPort);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_IsValidInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_IsPlayingInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static object INTERNAL_CALL_GetResolverInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static int INTERNAL_CALL_GetPlayableCountInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_CreateScriptOutputInternal(ref PlayableGraph graph, string name, ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_CreatePlayableHandleInternal(ref PlayableGraph graph, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_ConnectInternal(ref PlayableGraph graph, ref PlayableHandle source, int sourceOutputPort, ref PlayableHandle destination, int destinationInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static int INTERNAL_CALL_GetRootPlayableCountInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetRootPlayableInternal(int index, ref PlayableGraph graph, ref PlayableHandle handle);
    }

    public static class PlayableExtensions
    {
        public static bool IsValid<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsValid(); }
        public static PlayableGraph GetGraph<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetGraph(); }
        public static PlayState GetPlayState<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPlayState(); }
        public static void SetPlayState<U>(this U playable, PlayState value) where U : struct, IPlayable { playable.GetHandle().SetPlayState(value); }
        public static void SetSpeed<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetSpeed(value); }
        public static double GetTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetTime(); }
        public static void SetTime<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetTime(value); }
        public static void SetPropagateSetTime<U>(this U playable, bool value) where U : struct, IPlayable { playable.GetHandle().SetPropagateSetTime(value); }
        public static void SetDuration<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetDuration(value); }
        public static int GetInputCount<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetInputCount(); }
        public static void SetInputCount<U>(this U playable, int value) where U : struct, IPlayable { playable.GetHandle().SetInputCount(value); }
        public static Playable GetInput<U>(this U playable, int inputPort) where U : struct, IPlayable { return new Playable(playable.GetHandle().GetInput(inputPort)); }
        public static float GetInputWeight<U>(this U playable, int inputIndex) where U : struct, IPlayable { return playable.GetHandle().GetInputWeight(inputIndex); }
        public static void SetInputWeight<U>(this U playable, int inputIndex, float weight) where U : struct, IPlayable { playable.GetHandle().SetInputWeight(inputIndex, weight); }

        public static void SetInputWeight<U, V>(this U playable, V input, float weight)
            where U : struct, IPlayable
            where V : struct, IPlayable
        {
            playable.GetHandle().SetInputWeight(input.GetHandle(), weight);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static PlayableOutputHandle Null
        {
            get { return new PlayableOutputHandle { m_Handle = IntPtr.Zero, m_Version = int.MaxValue }; }
        }

        public static bool operator==(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return AreSame(lhs, rhs); }
        public static bool operator!=(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return !AreSame(lhs, rhs); }

        internal static bool AreSame(PlayableOutputHandle lhs, PlayableOutputHandle rhs)
        {
            return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
        }

        public override bool Equals(object p)
        {
            return p != null && p.GetType() == typeof(PlayableOutputHandle) && AreSame(this, (PlayableOutputHandle)p);
        }

        public override int GetHashCode()
        {
            return (int)m_Handle.ToInt64() ^ m_Version;
        }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        internal bool IsPlayableOutputOfType<T>() { return INTERNAL_CALL_GetPlayableOutputTypeOf(ref this) == typeof(T); }
        internal void SetReferenceObject(Object target) { INTERNAL_CALL_SetInternalReferenceObject(ref this, target); }

        internal PlayableHandle GetSourcePlayable()
        {
            PlayableHandle handle = new PlayableHandle();
            INTERNAL_CALL_GetSourcePlayableInternal(ref this, ref handle);
            return handle;
        }

        internal void SetSourcePlayable(PlayableHandle target)
        {
            INTERNAL_CALL_SetSourcePlayableInternal(ref this, ref target);
        }

        internal int GetSourceInputPort() { return INTERNAL_CALL_GetSourceInputPortInternal(ref this); }
        internal void SetSourceInputPort(int port) { INTERNAL_CALL_SetSourceInputPortInternal(ref this, port); }
        internal void SetWeight(float weight) { INTERNAL_CALL_SetWeightInternal(ref this, weight); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool INTERNAL_CALL_IsValidInternal(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Type INTERNAL_CALL_GetPlayableOutputTypeOf(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetInternalReferenceObject(ref PlayableOutputHandle handle, Object target);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetSourcePlayableInternal(ref PlayableOutputHandle handle, ref PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetSourcePlayableInternal(ref PlayableOutputHandle handle, ref PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static int INTERNAL_CALL_GetSourceInputPortInternal(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetSourceInputPortInternal(ref PlayableOutputHandle handle, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetWeightInternal(ref PlayableOutputHandle handle, float weight);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal PlayableOutput(PlayableOutputHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public bool IsOutputValid() { return m_Handle.IsValid(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal ScriptPlayableOutput(PlayableOutputHandle handle)
        {
            if (handle.IsValid() && !handle.IsPlayableOutputOfType<ScriptPlayableOutput>())
                throw new InvalidCastException("Can't set handle: the playable output is not a ScriptPlayableOutput.");
            m_Handle = handle;
        }

        public static ScriptPlayableOutput Null { get { return new ScriptPlayableOutput(PlayableOutputHandle.Null); } }

        public static ScriptPlayableOutput Create(PlayableGraph graph, string name)
        {
            PlayableOutputHandle handle;
            if (!PlayableGraph.CreateScriptOutputInternal(ref graph, name, out handle))
                return Null;
            return new ScriptPlayableOutput(handle);
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
    }

    public static class PlayableOutputExtensions
    {
        public static bool IsOutputValid<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().IsValid(); }
        public static void SetReferenceObject<U>(this U output, Object value) where U : struct, IPlayableOutput { output.GetHandle().SetReferenceObject(value); }
        public static void SetSourceInputPort<U>(this U output, int value) where U : struct, IPlayableOutput { output.GetHandle().SetSourceInputPort(value); }
        public static int GetSourceInputPort<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetSourceInputPort(); }
        public static Playable GetSourcePlayable<U>(this U output) where U : struct, IPlayableOutput { return new Playable(output.GetHandle().GetSourcePlayable()); }
        public static void SetWeight<U>(this U output, float value) where U : struct, IPlayableOutput { output.GetHandle().SetWeight(value); }

        public static void SetSourcePlayable<U, V>(this U output, V value)
            where U : struct, IPlayableOutput
            where V : struct, IPlayable
        {
            output.GetHandle().SetSourcePlayable(value.GetHandle());
        }
    }

    // The record the engine passes by value to the frame callbacks.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableFrameInfo
    {
        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal float m_EffectiveSpeed;
        internal int m_Flags;

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public float speed { get { return m_EffectiveSpeed; } }

        public enum EvaluationType
        {
            Evaluate = 0,
            Playback = 1,
        }

        public EvaluationType evaluationType { get { return (m_Flags & 1) != 0 ? EvaluationType.Evaluate : EvaluationType.Playback; } }
        public bool timeWasSet { get { return (m_Flags & 2) != 0; } }
        public bool timeWrapped { get { return (m_Flags & 4) != 0; } }
        public bool reachedEnd { get { return (m_Flags & 8) != 0; } }
    }

    // Script logic under a playable. The engine calls only the callbacks a
    // derived class declares itself.
    public abstract class PlayableBehaviour : ICloneable
    {
        public PlayableBehaviour()
        {
        }

        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void PrepareFrame(Playable playable, PlayableFrameInfo info) {}
        public virtual void ProcessFrame(Playable playable, PlayableFrameInfo info, object playerData) {}

        public virtual object Clone()
        {
            return MemberwiseClone();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayable<T> : IPlayable, IEquatable<ScriptPlayable<T>> where T : class, new()
    {
        PlayableHandle m_Handle;

        static readonly ScriptPlayable<T> m_NullPlayable = new ScriptPlayable<T>(PlayableHandle.Null);

        public static ScriptPlayable<T> Null { get { return m_NullPlayable; } }

        internal ScriptPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !typeof(T).IsAssignableFrom(handle.GetPlayableType()))
                throw new InvalidCastException(string.Format("Incompatible handle: Trying to assign a playable data of type `{0}` that is not compatible with the PlayableBehaviour of type `{1}`.", handle.GetPlayableType(), typeof(T)));
            m_Handle = handle;
        }

        public static ScriptPlayable<T> Create(PlayableGraph graph, int inputCount = 0)
        {
            return new ScriptPlayable<T>(CreateHandle(graph, null, inputCount));
        }

        public static ScriptPlayable<T> Create(PlayableGraph graph, T template, int inputCount = 0)
        {
            return new ScriptPlayable<T>(CreateHandle(graph, template, inputCount));
        }

        static PlayableHandle CreateHandle(PlayableGraph graph, T template, int inputCount)
        {
            object scriptInstance = template == null ? CreateScriptInstance() : CloneScriptInstance(template);
            if (scriptInstance == null)
            {
                Debug.LogError("Could not create a ScriptPlayable of Type " + typeof(T));
                return PlayableHandle.Null;
            }
            PlayableHandle handle = graph.CreatePlayableHandle();
            if (!handle.IsValid())
                return PlayableHandle.Null;
            handle.SetInputCount(inputCount);
            handle.SetScriptInstance(scriptInstance);
            return handle;
        }

        static object CreateScriptInstance()
        {
            return new T();
        }

        static object CloneScriptInstance(object source)
        {
            Object engineObject = source as Object;
            if (engineObject != null)
                return CloneScriptInstanceFromEngineObject(engineObject);
            ICloneable cloneable = source as ICloneable;
            if (cloneable != null)
                return CloneScriptInstanceFromIClonable(cloneable);
            return null;
        }

        static object CloneScriptInstanceFromEngineObject(Object source)
        {
            Object clone = Object.Instantiate(source);
            if (clone != null)
                clone.hideFlags |= (HideFlags)52;
            return clone;
        }

        static object CloneScriptInstanceFromIClonable(ICloneable source)
        {
            if (source == null)
                throw new NullReferenceException();
            return source.Clone();
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public T GetBehaviour() { return m_Handle.GetScriptInstanceAs<T>(); }

        public static implicit operator Playable(ScriptPlayable<T> playable)
        {
            return new Playable(playable.GetHandle());
        }

        public bool Equals(ScriptPlayable<T> other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public abstract class PlayableAsset : ScriptableObject
    {
        public abstract Playable CreatePlayable(PlayableGraph graph, MiruxEngine.GameObject owner);

        public virtual double duration { get { return PlayableBinding.DefaultDuration; } }

        public virtual System.Collections.Generic.IEnumerable<PlayableBinding> outputs { get { return PlayableBinding.None; } }

        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, MiruxEngine.GameObject go, IntPtr ptr)
        {
            Playable result = asset == null ? Playable.Null : asset.CreatePlayable(graph, go);
            *(Playable*)ptr.ToPointer() = result;
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr ptrToDouble)
        {
            *(double*)ptrToDouble.ToPointer() = asset.duration;
        }
    }

    public struct PlayableBinding
    {
        public static readonly PlayableBinding[] None = new PlayableBinding[0];
        public static readonly double DefaultDuration = double.PositiveInfinity;

        public string streamName { get; set; }
        public int streamType { get; set; }
        public Object sourceObject { get; set; }
        public Type sourceBindingType { get; set; }
    }
}
