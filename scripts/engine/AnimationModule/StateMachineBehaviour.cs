using System;

namespace MiruxEngine
{
    // A script that an animator state machine runs; the engine marks its
    // subclasses when it builds their script caches.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
    }

    // One instance of a state machine behaviour class serves every animator
    // that uses it.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }
}
