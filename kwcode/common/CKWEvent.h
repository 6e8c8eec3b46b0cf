#pragma once

#include <algorithm>

#include "Data/CKWArray.h"

// Events: a sender raises one with an arguments record, and every handler
// added to it is called in the order of adding. The event does not own its
// handlers; a subscriber removes its handler before it goes.
namespace Kabelwurm::Common {

class CKWEventArgs {
public:
    virtual ~CKWEventArgs() = default;
};

// Arguments of one value.
template <class T>
class GenericEventArgs : public CKWEventArgs {
public:
    explicit GenericEventArgs(const T& value) : m_TValue(value) {}
    const T& GetValue() const { return m_TValue; }

private:
    T m_TValue;
};

template <class S, class A>
class IKWEventHandler {
public:
    virtual ~IKWEventHandler() = default;
    virtual void Handle(S* sender, A& arguments) = 0;
};

// A handler that calls a member function of its subscriber.
template <class S, class A, class T>
class CKWEventHandler : public IKWEventHandler<S, A> {
public:
    using Method = void (T::*)(S* sender, A& arguments);

    CKWEventHandler(T* subscriber, Method method) : m_pSubscriber(subscriber), m_pMethod(method) {}
    void Handle(S* sender, A& arguments) override { (m_pSubscriber->*m_pMethod)(sender, arguments); }

private:
    T* m_pSubscriber;
    Method m_pMethod;
};

template <class S, class A>
class CKWEvent {
public:
    explicit CKWEvent(S* sender) : m_pSender(sender) {}

    void AddHandler(IKWEventHandler<S, A>* handler) { m_CHandlers.PushBack(handler); }
    void RemoveHandler(IKWEventHandler<S, A>* handler) {
        m_CHandlers.Erase(std::remove(m_CHandlers.Begin(), m_CHandlers.End(), handler), m_CHandlers.End());
    }
    bool Contains(IKWEventHandler<S, A>* handler) const {
        return std::find(m_CHandlers.Begin(), m_CHandlers.End(), handler) != m_CHandlers.End();
    }
    // Calls every handler; one may remove itself (or another) meanwhile, so
    // the handlers of the moment of raising are called.
    void Fire(A& arguments) {
        const Data::CKWArray<IKWEventHandler<S, A>*> handlers = m_CHandlers;
        for (IKWEventHandler<S, A>* handler : handlers)
            if (Contains(handler)) handler->Handle(m_pSender, arguments);
    }

private:
    S* m_pSender;
    Data::CKWArray<IKWEventHandler<S, A>*> m_CHandlers;
};

// The base of a class that raises events with arguments of kind A.
template <class A>
class CKWEventSource {};

}  // namespace Kabelwurm::Common
