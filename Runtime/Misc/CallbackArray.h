// A fixed-size list of callbacks for one engine event. Registering never
// allocates; the capacity is kMaxCallback and a registration past it is
// refused with an error. Each entry is either a plain function of the event's
// signature or the same signature with a user-data pointer in front.
//
// Threading: register, unregister and invoke from one thread at a time
// (normally the main thread); the array does no locking of its own.
//
//   CallbackArray<void(int)> onChanged;
//   onChanged.Register(&PlainHandler);
//   onChanged.Register(nullptr, &HandlerWithData, this);
//   onChanged.Invoke(42);
#pragma once

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"

template<class Signature>
class CallbackArray;

template<class... Args>
class CallbackArray<void(Args...)>
{
public:
    typedef void (*PlainFunction)(Args...);
    typedef void (*UserDataFunction)(void* userData, Args...);

    static constexpr uint32_t kMaxCallback = 65;

    constexpr CallbackArray() : m_Entries(), m_Count(0) {}

    // Appends the plain function when given, else the user-data function.
    void Register(PlainFunction plain, UserDataFunction withUserData = nullptr, void* userData = nullptr)
    {
        if (m_Count >= kMaxCallback)
        {
            LogEntry("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
            return;
        }
        if (plain == nullptr && withUserData == nullptr)
        {
            // Stored, it would be called through a null pointer on the next Invoke.
            LogEntry("Callback registration failed. No function was given.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
            return;
        }
        Entry& entry = m_Entries[m_Count];
        entry.function = plain != nullptr ? reinterpret_cast<ErasedFunction>(plain) : reinterpret_cast<ErasedFunction>(withUserData);
        entry.userData = userData;
        entry.hasUserData = plain == nullptr;
        ++m_Count;
    }

    // Removes the first entry with this function and user data; no match changes nothing.
    void Unregister(PlainFunction function, void* userData = nullptr) { UnregisterErased(reinterpret_cast<ErasedFunction>(function), userData); }
    void Unregister(UserDataFunction function, void* userData) { UnregisterErased(reinterpret_cast<ErasedFunction>(function), userData); }

    // The count is read again before every call: an entry registered by a
    // callback runs in the same walk, and when a callback removes itself or an
    // earlier entry, the entry that moves into its place is skipped this time.
    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry entry = m_Entries[i];
            if (entry.hasUserData)
                reinterpret_cast<UserDataFunction>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<PlainFunction>(entry.function)(args...);
        }
    }

    constexpr uint32_t GetCount() const { return m_Count; }

private:
    // Both function forms are kept in one type; the flag tells which to call.
    typedef void (*ErasedFunction)();

    struct Entry
    {
        ErasedFunction function = nullptr;
        void* userData = nullptr;
        bool hasUserData = false;
    };

    void UnregisterErased(ErasedFunction function, void* userData)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function != function || m_Entries[i].userData != userData)
                continue;
            for (uint32_t j = i + 1; j < m_Count; ++j)
                m_Entries[j - 1] = m_Entries[j];
            --m_Count;
            m_Entries[m_Count] = Entry();
            return;
        }
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
};
