namespace MiruxEngine
{
    // The engine looks this class up for describing native enumerations to
    // scripts; the player describes none, so it has nothing but its
    // constructor.
    internal class EnumInfo
    {
    }
}
