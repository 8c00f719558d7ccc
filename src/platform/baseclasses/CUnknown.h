// COM identity for the base classes: the non-delegating unknown that makes aggregation work, and the
// module-wide counts of live objects and server locks that DllCanUnloadNow reads.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <atomic>

// The inner unknown of an aggregatable object. Its first three slots match IUnknown's so that a pointer to
// it can be handed out as the object's IUnknown when it is queried for IID_IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Every base-class object of the module counts itself while it lives.
class CBaseObject {
public:
    explicit CBaseObject(const WCHAR* pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Live base-class objects of this module (filters, pins, enumerators, queues, factories ...).
    static LONG ObjectsActive();
    // Server locks taken through IClassFactory::LockServer.
    static void LockModule(bool bLock);
    static LONG ModuleLocks();

    const WCHAR* ObjectName() const { return m_pName; }

private:
    const WCHAR* m_pName;  // static text or null; not owned
    static std::atomic<LONG> s_cActiveObjects;
    static std::atomic<LONG> s_cModuleLocks;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the outer unknown when aggregated, or null; the object then is its own owner.
    CUnknown(const WCHAR* pName, LPUNKNOWN pUnk);
    CUnknown(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that the object's interfaces delegate to: the outer one, or this object's own.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    LPUNKNOWN const m_pUnknown;  // not held: an aggregate never holds its outer object
};

// Hands out pUnk through ppv with a new reference taken through that very interface.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The three IUnknown methods of an interface implemented on a CUnknown: they forward to the owner.
#define DECLARE_IUNKNOWN                                                         \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);                            \
    }                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }   \
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
