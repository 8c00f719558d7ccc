/*
 * Answers the IDispatch part of IMediaPosition with fixed replies and routes interface queries.
 * The type information and name calls are forwarded to the CBaseDispatch member, while Invoke
 * refuses by itself. Interfaces not recognised here go on to CUnknown.
 */
#include "platform/baseclasses/CMediaPosition.h"

HRESULT CBaseDispatch::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    // A count of zero is a successful answer: it tells an automation client that there is no type
    // information, which agrees with GetTypeInfo's E_NOTIMPL.
    return S_OK;
}

HRESULT CBaseDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

CMediaPosition::CMediaPosition(const WCHAR* pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}

// The HRESULT is left untouched, so the caller has to initialise it before construction.
CMediaPosition::CMediaPosition(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

HRESULT CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    // IMediaPosition derives from IDispatch, so both queries lead to the same interface part of
    // the object.
    if (riid == IID_IDispatch) return GetInterface(static_cast<IDispatch*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaPosition::GetTypeInfoCount(UINT* pctinfo) { return m_basedisp.GetTypeInfoCount(pctinfo); }

HRESULT CMediaPosition::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    return m_basedisp.GetTypeInfo(itinfo, lcid, pptinfo);
}

HRESULT CMediaPosition::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) {
    return m_basedisp.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
}

HRESULT CMediaPosition::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}
