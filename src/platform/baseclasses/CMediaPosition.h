// IMediaPosition on a CUnknown, with the minimal IDispatch that no caller here scripts: no type
// information, no names, no invocation.
#pragma once

#include "platform/baseclasses/CUnknown.h"

// Holds no state and is not itself a COM interface: its methods are plain functions with
// IDispatch's signatures, for an owner to forward to. Invoke is not among them, so the owner
// implements that itself.
class CBaseDispatch {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo);
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid);
};

class CMediaPosition : public IMediaPosition, public CUnknown {
public:
    CMediaPosition(const WCHAR* pName, LPUNKNOWN pUnk);
    // Does the same as the two-argument form; phr is not written.
    CMediaPosition(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgdispid) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                                     VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

private:
    CBaseDispatch m_basedisp;
};
