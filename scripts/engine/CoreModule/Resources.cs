using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Assets of the build's resources folders by path ("Prefabs/Hero", case
    // and backslashes do not matter), every loaded object of a type, the
    // engine's built-in resources, and the collection of unused assets.
    public static class Resources
    {
        // Every loaded object of the type, assets and hidden objects included.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        // The asset when it is of the type, else the first component of that
        // type on the asset's game object; null when neither exists.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);

        public static T Load<T>(string path) where T : Object
        {
            return (T)Load(path, typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);

        public static T GetBuiltinResource<T>(string path) where T : Object
        {
            return (T)GetBuiltinResource(typeof(T), path);
        }

        // Finishes when the collection has run on a later frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }
}
