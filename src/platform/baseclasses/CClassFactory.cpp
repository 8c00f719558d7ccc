/*
 * Turns a row of the module's class table into objects. AMovieGetClassObject finds the row for a
 * class ID and hands out a factory, whose CreateInstance runs the row's creation function and
 * queries the result for the wanted interface. A new factory starts with a count of zero, so that
 * first query supplies the caller's reference. AMovieCanUnloadNow reads the module-wide counts, to
 * which LockServer contributes.
 */
#include "platform/baseclasses/CClassFactory.h"

#include <new>

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(L"CClassFactory"), m_pTemplate(pTemplate) {}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CClassFactory::Release() {
    // Kept in a local because m_cRef no longer exists once the object has deleted itself.
    LONG count = --m_cRef;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The object is born with no references: one held across the query keeps a failed query from leaking it.
    object->NonDelegatingAddRef();
    // A creation function may return an object together with a failure code; the query is then
    // skipped and the release below drops the temporary reference.
    if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
    CBaseObject::LockModule(fLock != FALSE);
    return S_OK;
}

HRESULT AMovieGetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid,
                             void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Refused before a factory is made, so the query on the new factory cannot fail and leave it
    // behind unreferenced.
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    for (int i = 0; i < cTemplates; ++i) {
        if (!pTemplates[i].IsClassID(rclsid)) continue;
        auto* factory = new (std::nothrow) CClassFactory(&pTemplates[i]);
        if (!factory) return E_OUTOFMEMORY;
        return factory->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AMovieCanUnloadNow() {
    return CBaseObject::ObjectsActive() == 0 && CBaseObject::ModuleLocks() == 0 ? S_OK : S_FALSE;
}
