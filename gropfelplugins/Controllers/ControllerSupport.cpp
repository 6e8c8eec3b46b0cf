#include "Controllers/ControllerSupport.h"

#include "common/CKWSmartPtr.h"

namespace Controllers {
namespace {

using Kabelwurm::Common::CKWSmartPtr;

// The pool of the values of kind V, shared by every keyed controller and
// emptied when the program ends.
template <class V>
CKWArray<CKWSmartPtr<IObject>>& KeyPool() {
    static CKWArray<CKWSmartPtr<IObject>> s_CPool;
    return s_CPool;
}

// A value object of kind V in its default state.
template <class V>
V* NewDefaultValue() {
    if constexpr (std::is_same_v<V, CColorValue>)
        return new CColorValue(0, 0, 0, 0);
    else
        return new V();
}

// Keeps the value in its pool and makes the key of it.
template <class V>
CKWKeyFrame* PoolKey(CKWKeyFrame* out, const CKWGenTimeValue<int>* time, CKWSmartPtr<IObject>& value) {
    IObject* pooled = value.Get();
    KeyPool<V>().PushBack(value);
    *out = CKWKeyFrame(*time, pooled);
    return out;
}

}  // namespace

// A text the value refuses throws before anything is pooled.
template <class V>
CKWKeyFrame* ParseKeyValue(CKWKeyFrame* out, const CKWGenTimeValue<int>* time, const CKWString* valueText,
                           CKWKeyFrameable*) {
    CKWSmartPtr<IObject> value(NewDefaultValue<V>());
    value->FromString(valueText->GetText());
    return PoolKey<V>(out, time, value);
}

template CKWKeyFrame* ParseKeyValue<CIntValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                               CKWKeyFrameable*);
template CKWKeyFrame* ParseKeyValue<CUIntValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                CKWKeyFrameable*);
template CKWKeyFrame* ParseKeyValue<CFloatValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                 CKWKeyFrameable*);
template CKWKeyFrame* ParseKeyValue<CBoolValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                CKWKeyFrameable*);
template CKWKeyFrame* ParseKeyValue<CColorValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                 CKWKeyFrameable*);
template CKWKeyFrame* ParseKeyValue<CRenderTargetValue>(CKWKeyFrame*, const CKWGenTimeValue<int>*, const CKWString*,
                                                        CKWKeyFrameable*);

bool KnowsName(const CKWEnum& names, const CKWString& name) {
    // A dynamic set lists its names of now when asked for its range.
    if (!names.IsFixedSet()) names.GetRange();
    return names.HasKey(name);
}

// A name the enumeration does not know would fail in every frame that plays
// the key, so it is refused here.
CKWKeyFrame* ParseEnumKey(CKWKeyFrame* out, const CKWGenTimeValue<int>* time, const CKWString* valueText,
                          const CKWEnum& target) {
    if (!KnowsName(target, *valueText)) CKWEnum::ThrowUnknownSpecifier(valueText->GetText());
    CKWSmartPtr<IObject> value(new CKWString(*valueText));
    return PoolKey<CKWString>(out, time, value);
}

}  // namespace Controllers
