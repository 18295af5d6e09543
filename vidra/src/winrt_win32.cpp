#include "winrt_win32.hpp"

#include <combaseapi.h>

#include <mutex>

namespace vidra::detail::wgc {

HRESULT factory(const wchar_t* class_name, const IID& iid, void** result) {
    *result = nullptr;
    HString name(class_name);
    if (name.get() == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = RoGetActivationFactory(name.get(), iid, result);
    if (hr == CO_E_NOTINITIALIZED) {
        // A thread nobody set up for the runtime: keep the multithreaded apartment alive for the
        // rest of the process and ask again.
        static std::once_flag joined;
        std::call_once(joined, [] {
            CO_MTA_USAGE_COOKIE cookie{};
            CoIncrementMTAUsage(&cookie);
        });
        hr = RoGetActivationFactory(name.get(), iid, result);
    }
    return hr;
}

HRESULT api_contract_present(const wchar_t* contract, UINT16 major, bool& present) {
    present = false;
    HRESULT hr = S_OK;
    auto statics = factory_as<IApiInformationStatics>(class_api_information, IID_IApiInformationStatics, &hr);
    if (FAILED(hr)) return hr;
    HString name(contract);
    boolean value = 0;
    hr = statics->IsApiContractPresentByMajor(name.get(), major, &value);
    present = SUCCEEDED(hr) && value != 0;
    return hr;
}

HRESULT property_present(const wchar_t* type, const wchar_t* property, bool& present) {
    present = false;
    HRESULT hr = S_OK;
    auto statics = factory_as<IApiInformationStatics>(class_api_information, IID_IApiInformationStatics, &hr);
    if (FAILED(hr)) return hr;
    HString type_name(type);
    HString property_name(property);
    boolean value = 0;
    hr = statics->IsPropertyPresent(type_name.get(), property_name.get(), &value);
    present = SUCCEEDED(hr) && value != 0;
    return hr;
}

HRESULT capture_session_supported(bool& supported) {
    supported = false;
    HRESULT hr = S_OK;
    auto statics = factory_as<IGraphicsCaptureSessionStatics>(class_capture_session,
                                                              IID_IGraphicsCaptureSessionStatics, &hr);
    if (FAILED(hr)) return hr;
    boolean value = 0;
    hr = statics->IsSupported(&value);
    supported = SUCCEEDED(hr) && value != 0;
    return hr;
}

}  // namespace vidra::detail::wgc
