using System;
using MiruxEngine;

namespace MiruxTests
{
    // The host test's store holds at most 100 bytes of keys and values
    // (16 more per entry).
    public static class PrefsChecks
    {
        public static void MissingAndMismatchedKeysGiveTheDefaults()
        {
            Expect.Equal(0, PlayerPrefs.GetInt("missing"), "missing int");
            Expect.Equal(0.0f, PlayerPrefs.GetFloat("missing"), "missing float");
            Expect.Equal("", PlayerPrefs.GetString("missing"), "missing string is empty, not null");
            Expect.Equal("fallback", PlayerPrefs.GetString("missing", "fallback"), "given default");
            PlayerPrefs.SetString("name", "text");
            Expect.Equal(5, PlayerPrefs.GetInt("name", 5), "an int read of a string key");
            Expect.Equal(1.5f, PlayerPrefs.GetFloat("name", 1.5f), "a float read of a string key");
            PlayerPrefs.SetInt("count", 3);
            Expect.Equal("none", PlayerPrefs.GetString("count", "none"), "a string read of an int key");
            Expect.Equal(3, PlayerPrefs.GetInt("count"), "stored int");
            Expect.Equal("", PlayerPrefs.GetString(null), "a null key reads as empty");
            Expect.True(!PlayerPrefs.HasKey(null), "a null key holds nothing");
            PlayerPrefs.DeleteKey("name");
            PlayerPrefs.DeleteKey("count");
        }

        public static void ARefusingStoreMakesEverySetterRaise()
        {
            PlayerPrefs.SetInt("a", 1);
            PlayerPrefs.SetString("fill", new string('x', 50));
            Raise.Expect<PlayerPrefsException>(() => PlayerPrefs.SetString("fill", new string('y', 80)), "string beyond the store");
            Expect.Equal(new string('x', 50), PlayerPrefs.GetString("fill"), "old string kept");
            Raise.Expect<PlayerPrefsException>(() => PlayerPrefs.SetInt("a key too long for the store", 2), "int beyond the store");
            Raise.Expect<PlayerPrefsException>(() => PlayerPrefs.SetFloat("a key too long for the store", 2.0f), "float beyond the store");
            Expect.True(!PlayerPrefs.HasKey("a key too long for the store"), "nothing stored");
            PlayerPrefs.SetInt("a", 4);
            Expect.Equal(4, PlayerPrefs.GetInt("a"), "a replacement of the same size is kept");
            PlayerPrefs.DeleteAll();
        }
    }
}
