/*
 * Implements COM lifetime and identity for objects that stand alone or are aggregated. Interface
 * calls go to the owner, which is the outer unknown or the object's own non-delegating one; only
 * the latter counts references here and deletes the object at zero.
 */
#include "platform/baseclasses/CUnknown.h"

std::atomic<LONG> CBaseObject::s_cActiveObjects{0};
std::atomic<LONG> CBaseObject::s_cModuleLocks{0};

CBaseObject::CBaseObject(const WCHAR* pName) : m_pName(pName) { ++s_cActiveObjects; }

CBaseObject::~CBaseObject() { --s_cActiveObjects; }

LONG CBaseObject::ObjectsActive() { return s_cActiveObjects.load(); }

void CBaseObject::LockModule(bool bLock) {
    if (bLock)
        ++s_cModuleLocks;
    else
        --s_cModuleLocks;
}

LONG CBaseObject::ModuleLocks() { return s_cModuleLocks.load(); }

// The count starts at 0, so the creator must take a reference before anything releases one.
CUnknown::CUnknown(const WCHAR* pName, LPUNKNOWN pUnk)
    : CBaseObject(pName),
      // The non-delegating unknown stands in for IUnknown: its first slots are IUnknown's.
      m_pUnknown(pUnk ? pUnk : reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this))) {}

CUnknown::CUnknown(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Yields the inner unknown even when aggregated: the outer object needs it to control this
    // object's lifetime.
    if (riid == IID_IUnknown)
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
    // The result of the decrement is kept in a local, because another thread may change m_cRef or
    // delete the object right afterwards.
    LONG count = --m_cRef;
    if (count == 0) {
        // A destructor that takes and drops a reference to itself must not delete the object twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
