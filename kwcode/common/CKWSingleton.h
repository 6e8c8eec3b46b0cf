#pragma once

#include <typeinfo>

#include "Data/CKWMap.h"

namespace Kabelwurm::Common {

// The common base of every singleton.
class ISingleton {
public:
    virtual ISingleton* GetSelf() { return this; }
    virtual ~ISingleton() = default;
};

// Maps a type key (the decorated name of the singleton's type) to the one
// instance of that type in the process. Plugin libraries carry their own copy
// of every singleton accessor; once they adopt the player's registry, their
// accessors find the player's instances here. Instances are never deleted by
// the registry.
class CKWSingletonRegistry {
public:
    CKWSingletonRegistry();
    CKWSingletonRegistry(const CKWSingletonRegistry&) = delete;
    CKWSingletonRegistry& operator=(const CKWSingletonRegistry&) = delete;
    ~CKWSingletonRegistry();

    void Register(const char* key, ISingleton* instance);
    ISingleton* Find(const char* key) const;

private:
    Data::CKWMap<const char*, ISingleton*, CKWLexicalCmp>* m_pCMap;
};

// This module's current registry, made (once) when none is set yet.
CKWSingletonRegistry* GetSingletonRegistry();
bool IsSingletonRegistrySet();
void SetSingletonRegistry(CKWSingletonRegistry* registry);
// Takes a loading program's registry unless this module already has one, so
// that a plugin library shares the program's singletons.
void AdoptSingletonRegistry(CKWSingletonRegistry* registry);

// The base of every singleton type T. With N = 0 the instance is a static
// object destroyed at program end; with N = 1 it is made with new and its
// owner deletes it.
template <class T, int N>
class CKWSingleton : public ISingleton {
public:
    static T* Instance() {
        if (s_pInstance != nullptr) return s_pInstance;
        const char* key = typeid(T).name();
        if (ISingleton* registered = GetSingletonRegistry()->Find(key)) {
            s_pInstance = static_cast<T*>(registered);
            return s_pInstance;
        }
        T* instance = Create();
        s_pInstance = instance;
        GetSingletonRegistry()->Register(key, instance);
        return instance;
    }

private:
    static T* Create() {
        if constexpr (N == 0) {
            static T s_CInstance;
            return &s_CInstance;
        } else {
            return new T();
        }
    }

    static inline T* s_pInstance = nullptr;
};

// Counts the live objects of classes that ask it to.
class CKWInstanceCounter : public CKWSingleton<CKWInstanceCounter, 1> {
public:
    CKWInstanceCounter();
    ~CKWInstanceCounter() override;

    template <class X>
    int Increment() {
        return Increment(typeid(X).name());
    }
    // Throws when X was never counted.
    template <class X>
    int Decrement() {
        return Decrement(typeid(X).name());
    }

private:
    int Increment(const char* key);
    int Decrement(const char* key);

    Data::CKWMap<const char*, int, CKWLexicalCmp>* m_pCCounts;
};

}  // namespace Kabelwurm::Common
