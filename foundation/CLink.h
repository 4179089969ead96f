#pragma once

#include <type_traits>

// A (receiver, callback) pair: the program's one callback currency. Copied
// by value; two links are equal when both members are equal. An empty link
// has both members null.
//
// The callback receives the receiver and a parameter whose meaning the
// caller defines (an EventRecord* for observers, the CTimer* for timers).
// Its result is ignored by every notifier.
class CLink {
public:
    using Callback = int (*)(void* receiver, void* param);

    constexpr CLink() = default;
    constexpr CLink(void* receiver, Callback callback) : m_receiver(receiver), m_callback(callback) {}

    // A link that calls `Method` on `receiver`. The method takes one
    // argument: void*, a pointer (cast from the parameter) or a reference
    // (to the pointed-to object); it returns void or an integer. Every call
    // with the same Method and receiver yields an equal link, so the result
    // can be unsubscribed later.
    //   m_model.Subscribe(CLink::To<&CMainDlg::OnModelEvent>(this));
    //   int CMainDlg::OnModelEvent(const EventRecord& event);
    template <auto Method, class T>
    static CLink To(T* receiver)
    {
        return CLink(static_cast<void*>(receiver), &Thunk<Method, T>);
    }

    void* GetReceiver() const { return m_receiver; }
    Callback GetCallback() const { return m_callback; }
    bool IsEmpty() const { return m_receiver == nullptr && m_callback == nullptr; }
    // Only a link with both members set is ever called.
    bool IsCallable() const { return m_receiver != nullptr && m_callback != nullptr; }

    // Calls the link if it is callable; returns the callback's result, or 0.
    int Call(void* param) const { return IsCallable() ? m_callback(m_receiver, param) : 0; }

    friend bool operator==(const CLink&, const CLink&) = default;

private:
    template <class M>
    struct MethodArg;
    template <class C, class R, class A>
    struct MethodArg<R (C::*)(A)> {
        using type = A;
    };
    template <class C, class R, class A>
    struct MethodArg<R (C::*)(A) noexcept> {
        using type = A;
    };

    template <auto Method, class T>
    static int Thunk(void* receiver, void* param)
    {
        using Arg = typename MethodArg<decltype(Method)>::type;
        T* self = static_cast<T*>(receiver);
        auto invoke = [&]() -> decltype(auto) {
            if constexpr (std::is_reference_v<Arg>)
                return (self->*Method)(*static_cast<std::remove_reference_t<Arg>*>(param));
            else
                return (self->*Method)(static_cast<Arg>(param));
        };
        if constexpr (std::is_void_v<decltype(invoke())>) {
            invoke();
            return 0;
        } else {
            return static_cast<int>(invoke());
        }
    }

    void* m_receiver = nullptr;
    Callback m_callback = nullptr;
};
