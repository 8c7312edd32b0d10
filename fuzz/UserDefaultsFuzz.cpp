// fuzz-userdefaults: arbitrary bytes as the preferences file (the user
// defaults' own format), and the same bytes as values the store writes.
// Each input checks that:
// - a file that is refused yields no entries, and the next write moves its
//   bytes aside to "<file>.unreadable" unchanged before writing the new one;
// - a file that reads is written back and read again with the same entries
//   (floats compared as floats, NaN equal to NaN);
// - an integer, a double, a float and a text taken from the input's bytes,
//   written by the store, read back as they were.
//
// Seeds: a store with every kind of value and escaped keys and text,
// written by the store itself, in "<executable>-corpus". The scratch files
// live in /dev/shm when it exists, so the store's flush to disk is cheap.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Device/UserDefaults.h"
#include "fuzz/FuzzSupport.h"

namespace
{
std::string s_UserDefaultsFuzzPath;

void UserDefaultsFuzzWriteSeeds(const std::string& folder)
{
    UserDefaults seed(folder + "/defaults0");
    seed.SetInteger("runs", -42);
    seed.SetInteger("wide", int64_t(1) << 50);
    seed.SetFloat("volume", 0.25f);
    seed.SetDouble("seconds", 1.0 / 3.0);
    seed.SetBool("muted", true);
    seed.SetString("name with \\ and\tblanks\n", "text with \\ \t\r\n");
    seed.SetString("", "");
    std::string error;
    seed.Synchronize(error);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SameValue(const UserDefaults::Value& a, const UserDefaults::Value& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
        case UserDefaults::kInteger:
        case UserDefaults::kBool:
            return a.integer == b.integer;
        case UserDefaults::kFloat:
        {
            const float x = float(a.real), y = float(b.real);
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case UserDefaults::kDouble:
            return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
        case UserDefaults::kString:
            return a.text == b.text;
    }
    return false;
}

void RemoveScratch()
{
    for (const char* suffix : { "", ".unreadable", ".copy", ".values" })
        unlink((s_UserDefaultsFuzzPath + suffix).c_str());
}

void CheckFile(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream(s_UserDefaultsFuzzPath, std::ios::binary) << input;
    }
    UserDefaults store(s_UserDefaultsFuzzPath);
    std::string error;
    if (!store.GetLoadError().empty())
    {
        if (!store.GetKeys().empty())
            abort();
        if (!store.SetInteger("fuzz", 1) || !store.Synchronize(error))
            abort();
        if (ReadFile(s_UserDefaultsFuzzPath + ".unreadable") != input)
            abort();
        UserDefaults written(s_UserDefaultsFuzzPath);
        const UserDefaults::Value* value = written.Find("fuzz");
        if (!written.GetLoadError().empty() || written.GetKeys().size() != 1 || value == nullptr || value->integer != 1)
            abort();
        return;
    }

    UserDefaults copy(s_UserDefaultsFuzzPath + ".copy");
    const std::vector<std::string> keys = store.GetKeys();
    for (const std::string& key : keys)
    {
        const UserDefaults::Value& value = *store.Find(key);
        switch (value.type)
        {
            case UserDefaults::kInteger: copy.SetInteger(key, value.integer); break;
            case UserDefaults::kBool: copy.SetBool(key, value.integer != 0); break;
            case UserDefaults::kFloat: copy.SetFloat(key, float(value.real)); break;
            case UserDefaults::kDouble: copy.SetDouble(key, value.real); break;
            case UserDefaults::kString: copy.SetString(key, value.text); break;
        }
    }
    if (!keys.empty() && !copy.Synchronize(error))
        abort();
    UserDefaults again(s_UserDefaultsFuzzPath + ".copy");
    if (!again.GetLoadError().empty() || again.GetKeys() != keys)
        abort();
    for (const std::string& key : keys)
    {
        if (!SameValue(*store.Find(key), *again.Find(key)))
            abort();
    }
}

void CheckValues(const uint8_t* data, size_t size)
{
    int64_t integer = 0;
    double real = 0.0;
    float single = 0.0f;
    const size_t fixed = sizeof(integer) + sizeof(real) + sizeof(single);
    if (size < fixed)
        return;
    std::memcpy(&integer, data, sizeof(integer));
    std::memcpy(&real, data + sizeof(integer), sizeof(real));
    std::memcpy(&single, data + sizeof(integer) + sizeof(real), sizeof(single));
    const std::string text(reinterpret_cast<const char*>(data) + fixed, size - fixed);

    const std::string path = s_UserDefaultsFuzzPath + ".values";
    {
        UserDefaults store(path);
        store.SetInteger(text, integer);
        store.SetDouble(text + "d", real);
        store.SetFloat(text + "f", single);
        store.SetString(text + "s", text);
        std::string error;
        if (!store.Synchronize(error))
            abort();
    }
    UserDefaults again(path);
    if (!again.GetLoadError().empty())
        abort();
    UserDefaults::Value expected;
    expected.integer = integer;
    if (again.Find(text) == nullptr || !SameValue(expected, *again.Find(text)))
        abort();
    expected.type = UserDefaults::kDouble;
    expected.real = real;
    if (again.Find(text + "d") == nullptr || !SameValue(expected, *again.Find(text + "d")))
        abort();
    expected.type = UserDefaults::kFloat;
    expected.real = single;
    if (again.Find(text + "f") == nullptr || !SameValue(expected, *again.Find(text + "f")))
        abort();
    if (again.Find(text + "s") == nullptr || again.Find(text + "s")->text != text)
        abort();
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    struct stat info;
    const std::string folder = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    s_UserDefaultsFuzzPath = folder + "/mirux-fuzz-userdefaults-" + std::to_string(getpid()) + ".defaults";
    atexit(&RemoveScratch);
    return FuzzInitialize(argc, argv, UserDefaultsFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RemoveScratch();
    CheckFile(data, size);
    CheckValues(data, size);
    return 0;
}
