/*
 * Registers the controller double by running its own program, then talks to it over COM and turns
 * the replies into standard types. Registration has to come first, since the class is created out
 * of process from what the registry says. Create must succeed before the record can be read or
 * waited for: until then those calls give an empty list or false.
 */
#include "ControllerClient.h"

#include <windows.h>

namespace vexo::test {

namespace {

// Registration writes a few keys: seconds are plenty even on a loaded machine.
constexpr DWORD kRegisterBoundMs = 60000;

// The double's program as a Windows path (Wine maps the root to drive Z:).
std::wstring serverPath() {
    std::wstring path = L"Z:";
    // Each byte is widened on its own, so /opt/a.exe becomes Z:\opt\a.exe.
    for (const char* p = VEXO_CONTROLLER_PATH; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

}  // namespace

Bstr::Bstr(const std::wstring& text) : m_Text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

BSTR* Bstr::put() {
    SysFreeString(m_Text);
    m_Text = nullptr;
    return &m_Text;
}

long RegisterControllerDouble() {
    std::wstring command = L"\"" + serverPath() + L"\" /RegServer";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // STILL_ACTIVE stands for a timeout or an exit code that could not be read, and becomes -1
    // below.
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, kRegisterBoundMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == STILL_ACTIVE ? -1 : static_cast<long>(code);
}

HRESULT ControllerDouble::Create() {
    HRESULT hr = CoCreateInstance(CLSID_ExternalController, nullptr, CLSCTX_LOCAL_SERVER, IID_IExternalController,
                                  m_Controller.putVoid());
    if (FAILED(hr)) return hr;
    return m_Controller.as(m_Test);
}

std::vector<std::string> ControllerDouble::TakeRecord() const {
    std::vector<std::string> lines;
    Bstr text;
    if (!m_Test || FAILED(m_Test->TakeRecord(text.put())) || !text.get()) return lines;
    std::string line;
    for (UINT i = 0; i < SysStringLen(text.get()); ++i) {
        const wchar_t c = text.get()[i];
        // Every entry ends in a newline, so two entries give two lines with nothing left over.
        if (c == L'\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return lines;
}

bool ControllerDouble::WaitForCall(const std::string& method, std::chrono::milliseconds bound) const {
    if (!m_Test) return false;
    const Bstr name(std::wstring(method.begin(), method.end()));
    // A timeout comes back as S_FALSE, which SUCCEEDED would take for a success.
    return m_Test->WaitForCall(name.get(), static_cast<ULONG>(bound.count())) == S_OK;
}

}  // namespace vexo::test
