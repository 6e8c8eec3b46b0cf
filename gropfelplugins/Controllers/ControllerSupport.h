#pragma once

#include <cstddef>
#include <type_traits>

#include "Data/CKWArray.h"
#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "Data/KWTruncate.h"
#include "DemoSys/CKWKeyFrameable.h"
#include "DemoSys/IController.h"
#include "resources/RenderTarget.h"

// What the built-in controllers share: their value types, how a computed
// number is stored into a target, how a controller picks its writer for the
// target's type, and the key factories with their value pools.
namespace Controllers {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWEnum;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::IObject;
using Kabelwurm::Data::IType;
using Kabelwurm::DemoSys::CKWKeyFrame;
using Kabelwurm::DemoSys::CKWKeyFrameable;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::Time::CKWGenTimeValue;

using CIntValue = Kabelwurm::Data::CKWObject<int, int>;
using CUIntValue = Kabelwurm::Data::CKWObject<unsigned int, unsigned int>;
using CFloatValue = Kabelwurm::Data::CKWObject<float, float>;
using CBoolValue = Kabelwurm::Data::CKWObject<bool, bool>;
using CColorValue = vorlak::Color;
using CRenderTargetValue = vorlak::Data::CKWRenderTargetRef;

// The value object of the stored type T.
template <class T>
using CValue = Kabelwurm::Data::CKWObject<T, T>;

// The value a computed real number gives in a target of stored type T: int
// truncated toward zero, unsigned int truncated through 64 bits to its low
// 32 bits (negative results wrap), float rounded to single precision.
template <class T>
T FromReal(double r) {
    if constexpr (std::is_same_v<T, int>)
        return Kabelwurm::Data::KWTruncateToInt(r);
    else if constexpr (std::is_same_v<T, unsigned int>)
        return Kabelwurm::Data::KWTruncateLow32(r);
    else
        return static_cast<T>(r);
}

// base + FromReal(r); the integer sums wrap around in 32 bits.
template <class T>
T AddReal(T base, double r) {
    if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(static_cast<unsigned int>(base) + static_cast<unsigned int>(FromReal<int>(r)));
    else
        return static_cast<T>(base + FromReal<T>(r));
}

// The key's value as a value object of kind V; null for a key made for a
// target of another kind, which writers pass over.
template <class V>
const V* KeyValue(const CKWKeyFrame& key) {
    return dynamic_cast<const V*>(key.value);
}

// Whether the key's value object is of the target's own type: keys made
// for a target of another type are kept but never written.
inline bool IsSameKind(const IObject& target, const IObject& value) {
    return value.GetType()->IsSameType(*target.GetType());
}

// The value object of the target parameter as kind V. Only called once the
// target's type matched V, so the object is one.
template <class V>
V& TargetAs(CKWParam& target) {
    return *static_cast<V*>(target.GetObj());
}

// What a controller installs for one target value type: its writer (a member
// function of the controller, or null) and, for keyed controllers, the key
// factory.
template <class Writer>
struct CWriterChoice {
    IType* type;
    Writer writer;
    CKWKeyFrameable::KeyFactory keyFactory = nullptr;
};

// Lists the types of the choices as the controller's supported types.
template <class Writer, std::size_t N>
void ListTypes(CKWArray<IType*>& types, const CWriterChoice<Writer> (&choices)[N]) {
    for (const CWriterChoice<Writer>& choice : choices) types.PushBack(choice.type);
}

// The choice for the type of the target's value object; null without a
// target or for a type the controller does not drive, so that nothing of an
// earlier target's type stays installed.
template <class Writer, std::size_t N>
const CWriterChoice<Writer>* ChooseWriter(const CKWParam* target, const CWriterChoice<Writer> (&choices)[N]) {
    if (target == nullptr) return nullptr;
    for (const CWriterChoice<Writer>& choice : choices)
        if (choice.type->IsSameType(*target->GetObj()->GetType())) return &choice;
    return nullptr;
}

// The key factories: each parses the key text into a new value object of its
// kind and keeps it in the program-wide pool of that kind, so keys stay valid
// whatever happens to the controller; pools only grow.
template <class V>
CKWKeyFrame* ParseKeyValue(CKWKeyFrame* out, const CKWGenTimeValue<int>* time, const CKWString* valueText,
                           CKWKeyFrameable* self);
extern template CKWKeyFrame* ParseKeyValue<CIntValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                      CKWKeyFrameable*);
extern template CKWKeyFrame* ParseKeyValue<CUIntValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                       CKWKeyFrameable*);
extern template CKWKeyFrame* ParseKeyValue<CFloatValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                        CKWKeyFrameable*);
extern template CKWKeyFrame* ParseKeyValue<CBoolValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                       CKWKeyFrameable*);
extern template CKWKeyFrame* ParseKeyValue<CColorValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                        CKWKeyFrameable*);
extern template CKWKeyFrame* ParseKeyValue<CRenderTargetValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*,
                                                               const CKWString*, CKWKeyFrameable*);
// Whether the enumeration has a value of the name; a dynamic set (the entity
// selector's choice of the entities there are) is listed first, so that a
// name works without the editor having asked for the names.
bool KnowsName(const CKWEnum& names, const CKWString& name);
// Keys of an enumeration target are texts; the factory takes only a name the
// target's enumeration knows, and throws FromString's failure otherwise.
CKWKeyFrame* ParseEnumKey(CKWKeyFrame* out, const CKWGenTimeValue<int>* time, const CKWString* valueText,
                          const CKWEnum& target);

}  // namespace Controllers
