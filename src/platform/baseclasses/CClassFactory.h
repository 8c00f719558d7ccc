// The class factory the module hands out for one template.
#pragma once

#include "platform/baseclasses/CFactoryTemplate.h"

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // An outer unknown may only ask for IID_IUnknown (CLASS_E_NOAGGREGATION otherwise).
    HRESULT STDMETHODCALLTYPE CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    std::atomic<LONG> m_cRef{0};
    const CFactoryTemplate* const m_pTemplate;
};

// DllGetClassObject over a class table: a new factory for rclsid, handed out as IClassFactory or IUnknown.
HRESULT AMovieGetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid,
                             void** ppv);
// DllCanUnloadNow: S_OK when no base-class object of the module lives and no server lock is held.
HRESULT AMovieCanUnloadNow();
