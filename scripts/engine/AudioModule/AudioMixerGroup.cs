namespace MiruxEngine.Audio
{
    // A group of an audio mixer that sources play into.
    public class AudioMixerGroup : Object
    {
    }
}
