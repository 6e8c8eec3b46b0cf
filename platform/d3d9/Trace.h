#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "d3d9/d3d9types.h"

// What the front end tells a tracing back end about each call: the method,
// its arguments, its result and the bytes it carried (shader constants,
// locked bytes). Only the recording back end traces.
namespace plat::d3d9 {

struct TraceArg {
    enum class Kind : uint8_t { Unsigned, Signed, Float, Object };
    Kind kind;
    // The number; for objects their id, 0 for null.
    int64_t integer;
    double real;

    std::string Text() const;
};

// Ids of the objects the front end made; 0 for null and foreign pointers.
uint32_t ObjectIdOf(const IUnknown* object);

class TraceArgs {
public:
    template <class T>
    void Add(const T& value) {
        if constexpr (std::is_floating_point_v<T>)
            m_args.push_back({TraceArg::Kind::Float, 0, value});
        else if constexpr (std::is_enum_v<T> || std::is_unsigned_v<T>)
            m_args.push_back({TraceArg::Kind::Unsigned, static_cast<int64_t>(value), 0});
        else if constexpr (std::is_integral_v<T>)
            m_args.push_back({TraceArg::Kind::Signed, static_cast<int64_t>(value), 0});
        else if constexpr (std::is_convertible_v<T, const IUnknown*>)
            m_args.push_back({TraceArg::Kind::Object, ObjectIdOf(value), 0});
        else
            AddFields(value);
    }

    std::vector<TraceArg> Take() { return std::move(m_args); }

private:
    // Structures go in field by field; a null pointer is one null object.
    void AddFields(const RECT* rect);
    void AddFields(const D3DRECT* rect);
    void AddFields(const D3DBOX* box);
    void AddFields(const D3DVIEWPORT9* viewport);
    void AddFields(const D3DMATRIX* matrix);
    void AddNull() { m_args.push_back({TraceArg::Kind::Object, 0, 0}); }

    std::vector<TraceArg> m_args;
};

class Tracer {
public:
    virtual ~Tracer() = default;

    // The result a test scripted for this call of the method (calls are
    // counted per method), or S_OK to run the call.
    virtual HRESULT Scripted(const char* method) = 0;
    // Object: the id of the object the call made or handed out (0 for none).
    virtual void Record(const char* method, std::vector<TraceArg> args, HRESULT result, uint32_t object,
                        std::vector<BYTE> data) = 0;
};

}  // namespace plat::d3d9
