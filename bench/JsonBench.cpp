// A JSON round trip of one object of 10,000 members (a quarter each ints,
// floats, strings and Vector3 objects): written member by member, printed,
// parsed and read back member by member by name. The anchor does the same
// work with RapidJSON's own Document, Writer and FindMember; both run in each
// iteration, and the counters give microseconds per round trip for each and
// their ratio (engine / anchor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Runtime/Serialize/JSONNode.h"
#include "Runtime/Serialize/JSONRead.h"
#include "Runtime/Serialize/JSONValueTypes.h"
#include "Runtime/Serialize/JSONWrite.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace
{
// Four kinds of 2500 members each make the 10,000 members of the object.
const int kJsonBenchMembersPerKind = 2500;

// The lists run in parallel: entry i of each name list names entry i of the matching value list.
struct JsonBenchData
{
    std::vector<std::string> intNames, floatNames, stringNames, vectorNames;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<core::string> strings;
    std::vector<Vector3f> vectors;
};

const JsonBenchData& JsonBenchGetData()
{
    // The data is built once, on the first call, and lives for the rest of the process, so no
    // iteration pays for building names or values.
    static JsonBenchData* data = []() {
        JsonBenchData* made = new JsonBenchData();
        for (int i = 0; i < kJsonBenchMembersPerKind; ++i)
        {
            made->intNames.push_back("int" + std::to_string(i));
            made->floatNames.push_back("float" + std::to_string(i));
            made->stringNames.push_back("string" + std::to_string(i));
            made->vectorNames.push_back("vector" + std::to_string(i));
            // The ints run from -100000 at i = 0 to 19,689,581 at i = 2499, so their signs and
            // digit counts vary.
            made->ints.push_back(i * 7919 - 100000);
            made->floats.push_back(float(i) * 0.37f);
            made->strings.push_back(core::string(("text of member " + std::to_string(i)).c_str()));
            made->vectors.push_back(Vector3f(float(i), -0.5f * float(i), 3.25f));
        }
        return made;
    }();
    return *data;
}

size_t EngineRoundTrip(const JsonBenchData& data)
{
    // Members are written in one flat object in the order int, float, string, vector for each i,
    // matching the anchor's order.
    JSONWrite writer(0);
    for (int i = 0; i < kJsonBenchMembersPerKind; ++i)
    {
        writer.Transfer(data.ints[i], data.intNames[i].c_str());
        writer.Transfer(data.floats[i], data.floatNames[i].c_str());
        writer.Transfer(data.strings[i], data.stringNames[i].c_str());
        writer.Transfer(data.vectors[i], data.vectorNames[i].c_str());
    }
    core::string text;
    // The printed text's length goes into the result below, so the printing cannot be dropped.
    writer.OutputToString(text);

    // Each Transfer below finds its member by name in the parsed text, in the same order as they
    // were written.
    JSONRead reader(text.c_str(), 0);
    size_t check = 0;
    for (int i = 0; i < kJsonBenchMembersPerKind; ++i)
    {
        int32_t number = 0;
        float real = 0.0f;
        core::string string;
        Vector3f vector;
        reader.Transfer(number, data.intNames[i].c_str());
        reader.Transfer(real, data.floatNames[i].c_str());
        reader.Transfer(string, data.stringNames[i].c_str());
        reader.Transfer(vector, data.vectorNames[i].c_str());
        // This folds every value read into the result, so none of the reads can be optimised away.
        check += size_t(number) + string.size() + size_t(real + vector.y);
    }
    return check + text.size();
}

size_t AnchorRoundTrip(const JsonBenchData& data)
{
    // Names and strings are copied into the document's allocator, because each Value is built with
    // that allocator, so the document owns them.
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
    for (int i = 0; i < kJsonBenchMembersPerKind; ++i)
    {
        document.AddMember(rapidjson::Value(data.intNames[i].c_str(), allocator), rapidjson::Value(data.ints[i]), allocator);
        // The float is widened to double, the type RapidJSON prints and parses it as.
        document.AddMember(rapidjson::Value(data.floatNames[i].c_str(), allocator), rapidjson::Value(double(data.floats[i])), allocator);
        document.AddMember(rapidjson::Value(data.stringNames[i].c_str(), allocator), rapidjson::Value(data.strings[i].c_str(), allocator), allocator);
        // Each vector is a nested object with x, y and z, so the anchor has the same shape of data
        // as the engine's Vector3 member.
        rapidjson::Value vector(rapidjson::kObjectType);
        vector.AddMember("x", double(data.vectors[i].x), allocator);
        vector.AddMember("y", double(data.vectors[i].y), allocator);
        vector.AddMember("z", double(data.vectors[i].z), allocator);
        document.AddMember(rapidjson::Value(data.vectorNames[i].c_str(), allocator), vector, allocator);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> printer(buffer);
    document.Accept(printer);

    rapidjson::Document parsed;
    // The iterative flag parses without recursion, and the NaN-and-Infinity flag accepts those
    // tokens in the text.
    parsed.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag>(buffer.GetString());
    size_t check = 0;
    for (int i = 0; i < kJsonBenchMembersPerKind; ++i)
    {
        // RapidJSON's FindMember scans an object's members in order, so lookups for later names in
        // the 10,000 cost more.
        rapidjson::Value::ConstMemberIterator number = parsed.FindMember(data.intNames[i].c_str());
        rapidjson::Value::ConstMemberIterator real = parsed.FindMember(data.floatNames[i].c_str());
        rapidjson::Value::ConstMemberIterator string = parsed.FindMember(data.stringNames[i].c_str());
        rapidjson::Value::ConstMemberIterator vector = parsed.FindMember(data.vectorNames[i].c_str());
        const rapidjson::Value::ConstMemberIterator y = vector->value.FindMember("y");
        // The x and z results are dropped, but looking them up gives each vector three name
        // lookups, one per member.
        vector->value.FindMember("x");
        vector->value.FindMember("z");
        check += size_t(number->value.GetInt()) + string->value.GetStringLength() + size_t(float(real->value.GetDouble()) + float(y->value.GetDouble()));
    }
    // As on the engine side, the printed size joins the result so the printing cannot be skipped.
    return check + buffer.GetSize();
}

void BM_JsonRoundTrip(benchmark::State& state)
{
    const JsonBenchData& data = JsonBenchGetData();
    typedef std::chrono::steady_clock Clock;
    double engineSeconds = 0.0;
    double anchorSeconds = 0.0;
    // Both round trips run in every iteration, so the benchmark's own reported time is their sum.
    // The two clocks split it.
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(EngineRoundTrip(data));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(AnchorRoundTrip(data));
        const Clock::time_point end = Clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        anchorSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = double(state.iterations());
    // Totals become microseconds per round trip: for example, 0.5 s over 100 iterations gives
    // 5000.
    state.counters["engine_us"] = engineSeconds / iterations * 1e6;
    state.counters["rapidjson_us"] = anchorSeconds / iterations * 1e6;
    // A ratio above 1 means the engine is slower than RapidJSON. A zero anchor time reports 0
    // instead of dividing.
    state.counters["ratio"] = anchorSeconds > 0.0 ? engineSeconds / anchorSeconds : 0.0;
}
BENCHMARK(BM_JsonRoundTrip)->Unit(benchmark::kMillisecond);
}
