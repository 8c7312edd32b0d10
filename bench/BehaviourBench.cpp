// Update lists: one tick of the per-frame list over 10,000 behaviours, all
// of one execution order and spread over 8 orders.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/Behaviour.h"

// A behaviour whose Update only counts calls; AddToManager joins the manager's per-frame list for
// its executionOrder through the list node it owns.
class BehaviourBenchScript : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(BehaviourBenchScript, Behaviour)
public:
    // The node is built pointing back at this script, so the manager's list can reach the script
    // from the node.
    BehaviourBenchScript(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}

    void Update() override { ++updates; }
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, executionOrder); }
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }

    // Read by AddToManager to choose the list, so it must be set before joining.
    int32_t executionOrder = 0;
    int64_t updates = 0;

private:
    BehaviourListNode m_Node;
};

Type BehaviourBenchScript::s_TypeRecord;

void BehaviourBenchScript::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BehaviourBenchScript>("BehaviourBenchScript", "", 96901, kTypeNoFlags));
}

namespace
{
void RegisterBehaviourBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    // The base types are registered before the script type, and InitializeAllTypes runs only after
    // every type is registered, followed by Behaviour's class initialisation.
    EditorExtension::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    Behaviour::RegisterClass(registry);
    BehaviourBenchScript::RegisterClass(registry);
    registry.InitializeAllTypes();
    Behaviour::InitializeClass();
}

// Arguments: behaviour count, number of execution orders.
void BM_TickBehaviours(benchmark::State& state)
{
    RegisterBehaviourBenchClasses();
    const int count = int(state.range(0));
    const int orders = int(state.range(1));
    std::vector<BehaviourBenchScript*> scripts;
    scripts.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        BehaviourBenchScript* script = NewObject<BehaviourBenchScript>();
        // i % orders spreads the scripts evenly: 10000 scripts over 8 orders gives 1250 per order,
        // and a single order puts all of them in order 0.
        script->executionOrder = i % orders;
        // Joined directly: the lists, not activation, are measured.
        script->AddToManager();
        scripts.push_back(script);
    }
    BehaviourManager& manager = GetBehaviourManager();
    for (auto _ : state)
        manager.Update();
    // One item is one behaviour's Update, so items per second counts behaviour calls rather than
    // ticks.
    state.SetItemsProcessed(state.iterations() * count);
    benchmark::DoNotOptimize(scripts.front()->updates);
    for (BehaviourBenchScript* script : scripts)
        DestroySingleObject(script);
}
BENCHMARK(BM_TickBehaviours)->Args({10000, 1})->Args({10000, 8});
}
