// What a test uses of the external controller double: registering it in the test's prefix, creating it
// out of process and reading its record. Windows builds only.
#pragma once

#include "ExternalControllerTest.h"
#include "support/ComPtr.h"

#include <chrono>
#include <string>
#include <vector>

namespace vexo::test {

// A BSTR owned by the caller for as long as this lives.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text);
    ~Bstr() { SysFreeString(m_Text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return m_Text; }
    // For an out parameter: frees what is held and returns the slot.
    BSTR* put();

private:
    BSTR m_Text = nullptr;
};

// Registers the double in this process's prefix (the program run with /RegServer): its exit code, or
// -1 when it could not be started or did not end in time.
long RegisterControllerDouble();

// The one object of the double's server, through both of its interfaces.
class ControllerDouble {
public:
    // CoCreateInstance of the external controller's class with CLSCTX_LOCAL_SERVER, then its test
    // interface; the first failure.
    HRESULT Create();

    IExternalController* controller() const { return m_Controller.get(); }
    IExternalControllerTest* test() const { return m_Test.get(); }

    // The record since the last take, one entry per call.
    std::vector<std::string> TakeRecord() const;
    // Whether a call of the method was recorded (since the last take) within the bound.
    bool WaitForCall(const std::string& method, std::chrono::milliseconds bound) const;

private:
    ComPtr<IExternalController> m_Controller;
    ComPtr<IExternalControllerTest> m_Test;
};

}  // namespace vexo::test
