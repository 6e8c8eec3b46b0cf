/*
 * Wraps the plasma effect as a modifier. The constructor registers the plasma as its effect, fills
 * the type, dimension, blend and address lists, sets each one to the plasma's current value, and
 * then groups the parameters, each with a method to call on change. Each handler copies one or
 * more parameter values straight into the plasma's fields or setters.
 */
#include "Modifier/Effects/CPlasmaModifier.h"

#include <string>

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

CPlasmaModifier::CPlasmaModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : EffectModifier(factory) {
    SetEffect(&m_CPlasma);
    const char* const types[] = {"Default", "Twirl", "Spiral", "Lituus Spiral", "Sine", "Fish Eye", "Water"};
    // Type values are the indices 0 to 6 into the names above.
    for (int type = 0; type < 7; ++type) m_CType.Add(type, types[type]);
    m_CType.SetValue(m_CPlasma.GetType());
    // Dimension values are grid sizes; 11, for example, is labelled "11x11".
    for (int n : {3, 5, 11, 21, 31, 41, 51, 61, 71, 81, 91})
        m_CDimension.Add(n, (std::to_string(n) + "x" + std::to_string(n)).c_str());
    m_CDimension.SetValue(m_CPlasma.GetDimension());
    AddLongBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    // The enum values are the plasma's DWORD settings cast to int, and ApplyBlending and
    // ApplyAddressing cast them back.
    m_CBlendOperation.SetValue(static_cast<int>(m_CPlasma.m_dwBlendOp));
    m_CSourceBlend.SetValue(static_cast<int>(m_CPlasma.m_dwSourceBlend));
    m_CDestinationBlend.SetValue(static_cast<int>(m_CPlasma.m_dwDestinationBlend));
    AddAddressModes(&m_CAddressU, &m_CAddressV);
    m_CAddressU.SetValue(static_cast<int>(m_CPlasma.m_dwAddressU));
    m_CAddressV.SetValue(static_cast<int>(m_CPlasma.m_dwAddressV));
    PublishOutput(this);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CPlasmaModifier>;
    // Makes a new method-pointer callback for each parameter. The four blending parameters share
    // ApplyBlending, so a change to any one of them rewrites all four plasma values; the two
    // address modes work the same way.
    auto call = [this](void (CPlasmaModifier::*method)()) { return new Callback(this, method); };

    auto* blending = new CKWGizmo("Blending");
    blending->Add(new CKWParam(&m_CAlphaEnable, "Alpha Enable", call(&CPlasmaModifier::ApplyBlending)));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blending Op", call(&CPlasmaModifier::ApplyBlending)));
    blending->Add(new CKWParam(&m_CSourceBlend, "Source Blend", call(&CPlasmaModifier::ApplyBlending)));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest Blend", call(&CPlasmaModifier::ApplyBlending)));
    GetParamBlock()->Add(blending);

    auto* addressing = new CKWGizmo("Texture Addressing");
    addressing->Add(new CKWParam(&m_CAddressU, "U-Addressing", call(&CPlasmaModifier::ApplyAddressing)));
    addressing->Add(new CKWParam(&m_CAddressV, "V-Addressing", call(&CPlasmaModifier::ApplyAddressing)));
    GetParamBlock()->Add(addressing);

    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CAmplitude, "Amplitude", call(&CPlasmaModifier::OnAmplitudeChanged)));
    parameters->Add(new CKWParam(&m_CFrequency, "Frequency", call(&CPlasmaModifier::OnFrequencyChanged)));
    parameters->Add(new CKWParam(&m_CPhase, "Phase", call(&CPlasmaModifier::OnPhaseChanged)));
    parameters->Add(new CKWParam(&m_CType, "Type", call(&CPlasmaModifier::OnTypeChanged)));
    // Each change rebuilds the grid, which is why the label warns of the cost.
    parameters->Add(new CKWParam(&m_CDimension, "Dimesion(costly!)", call(&CPlasmaModifier::OnDimensionChanged)));
    GetParamBlock()->Add(parameters);

    auto* fishEye = new CKWGizmo("Fish Eye");
    fishEye->Add(new CKWParam(&m_CRadius, "Radius", call(&CPlasmaModifier::OnRadiusChanged)));
    GetParamBlock()->Add(fishEye);
}

void CPlasmaModifier::ApplyBlending() {
    m_CPlasma.SetAlphaEnable(m_CAlphaEnable.GetValue());
    m_CPlasma.m_dwBlendOp = static_cast<DWORD>(m_CBlendOperation.GetValue());
    m_CPlasma.m_dwSourceBlend = static_cast<DWORD>(m_CSourceBlend.GetValue());
    m_CPlasma.m_dwDestinationBlend = static_cast<DWORD>(m_CDestinationBlend.GetValue());
}

void CPlasmaModifier::ApplyAddressing() {
    m_CPlasma.m_dwAddressU = static_cast<DWORD>(m_CAddressU.GetValue());
    m_CPlasma.m_dwAddressV = static_cast<DWORD>(m_CAddressV.GetValue());
}
