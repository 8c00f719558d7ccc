// COM for the thread that makes one (the multithreaded apartment), uninitialised on every way out of the
// scope: for the threads the filter starts itself.
#pragma once

#include <objbase.h>

namespace vexo {

class ComApartment {
public:
    ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    const HRESULT m_hr;
};

}  // namespace vexo
