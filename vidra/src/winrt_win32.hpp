#pragma once
// The few Windows Runtime interfaces of Windows.Graphics.Capture and its Direct3D 11 interop that
// the engine uses, declared from their documented shape (the mingw headers do not have them), and
// small helpers for strings, factories and references.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <cstdint>
#include <string_view>

// COM interfaces are released through their reference count, never deleted through a base
// pointer; a virtual destructor would break their vtable layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vidra::detail::wgc {

// A counted reference to a COM object.
template <class T>
class Com {
  public:
    Com() = default;
    Com(const Com& other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Com& operator=(Com other) noexcept {
        T* old = p_;
        p_ = other.p_;
        other.p_ = old;
        return *this;
    }
    ~Com() { reset(); }

    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    template <class U>
    Com<U> as(const IID& iid) const {
        Com<U> other;
        if (p_ != nullptr) p_->QueryInterface(iid, other.put_void());
        return other;
    }

  private:
    T* p_ = nullptr;
};

// An HSTRING for the duration of a call.
class HString {
  public:
    explicit HString(std::wstring_view text) {
        if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &h_))) h_ = nullptr;
    }
    ~HString() {
        if (h_ != nullptr) WindowsDeleteString(h_);
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    HSTRING get() const { return h_; }

  private:
    HSTRING h_ = nullptr;
};

struct SizeInt32 {
    INT32 Width;
    INT32 Height;
};
struct TimeSpan {
    INT64 Duration;  // 100-nanosecond units on the performance counter's time base
};
struct EventToken {
    INT64 value;
};

// Windows.Graphics.DirectX.DirectXPixelFormat values used here.
enum DirectXPixelFormat : INT32 {
    PixelFormatR8G8B8A8UIntNormalized = 28,
    PixelFormatB8G8R8A8UIntNormalized = 87,
};

// {997439FE-F681-4A11-B416-C13A47E8BA36}
inline constexpr GUID IID_IApiInformationStatics = {
    0x997439fe, 0xf681, 0x4a11, {0xb4, 0x16, 0xc1, 0x3a, 0x47, 0xe8, 0xba, 0x36}};
struct IApiInformationStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsTypePresent(HSTRING type, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresent(HSTRING type, HSTRING method, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresentWithArity(HSTRING type, HSTRING method, UINT32 arity,
                                                               boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEventPresent(HSTRING type, HSTRING event, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyPresent(HSTRING type, HSTRING property, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsReadOnlyPropertyPresent(HSTRING type, HSTRING property,
                                                                boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsWriteablePropertyPresent(HSTRING type, HSTRING property,
                                                                 boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEnumNamedValuePresent(HSTRING type, HSTRING name, boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsApiContractPresentByMajor(HSTRING contract, UINT16 major,
                                                                  boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsApiContractPresentByMajorAndMinor(HSTRING contract, UINT16 major,
                                                                          UINT16 minor, boolean* value) = 0;
};

// {A37624AB-8D5F-4650-9D3E-9EAE3D9BC670}
inline constexpr GUID IID_IDirect3DDevice = {
    0xa37624ab, 0x8d5f, 0x4650, {0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6, 0x70}};
struct IDirect3DDevice : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};

// The frame's surface; only read through its DXGI access.
struct IDirect3DSurface : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Description(void* value) = 0;
};

// {A9B3D012-3DF2-4EE3-B8D1-8695F457D3C1}
inline constexpr GUID IID_IDirect3DDxgiInterfaceAccess = {
    0xa9b3d012, 0x3df2, 0x4ee3, {0xb8, 0xd1, 0x86, 0x95, 0xf4, 0x57, 0xd3, 0xc1}};
struct IDirect3DDxgiInterfaceAccess : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

struct IGraphicsCaptureItem;
struct IDirect3D11CaptureFramePool;

// TypedEventHandler<GraphicsCaptureItem, Object>: {E9C610C0-A68C-5BD9-8021-8589346EEEE2}
inline constexpr GUID IID_ItemClosedHandler = {
    0xe9c610c0, 0xa68c, 0x5bd9, {0x80, 0x21, 0x85, 0x89, 0x34, 0x6e, 0xee, 0xe2}};
struct IItemClosedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem* sender, IInspectable* args) = 0;

  protected:
    ~IItemClosedHandler() = default;  // implemented here, released through the count
};

// TypedEventHandler<Direct3D11CaptureFramePool, Object>: {51A947F7-79CF-5A3E-A3A5-1289CFA6DFE8}
inline constexpr GUID IID_FrameArrivedHandler = {
    0x51a947f7, 0x79cf, 0x5a3e, {0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6, 0xdf, 0xe8}};
struct IFrameArrivedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IDirect3D11CaptureFramePool* sender, IInspectable* args) = 0;

  protected:
    ~IFrameArrivedHandler() = default;  // implemented here, released through the count
};

// {79C3F95B-31F7-4EC2-A464-632EF5D30760}
inline constexpr GUID IID_IGraphicsCaptureItem = {
    0x79c3f95b, 0x31f7, 0x4ec2, {0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3, 0x07, 0x60}};
struct IGraphicsCaptureItem : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IItemClosedHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventToken token) = 0;
};

// {3628E81B-3CAC-4C60-B7F4-23CE0E0C3356}
inline constexpr GUID IID_IGraphicsCaptureItemInterop = {
    0x3628e81b, 0x3cac, 0x4c60, {0xb7, 0xf4, 0x23, 0xce, 0x0e, 0x0c, 0x33, 0x56}};
struct IGraphicsCaptureItemInterop : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** result) = 0;
};

// {FA50C623-38DA-4B32-ACF3-FA9734AD800E}
inline constexpr GUID IID_IDirect3D11CaptureFrame = {
    0xfa50c623, 0x38da, 0x4b32, {0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad, 0x80, 0x0e}};
struct IDirect3D11CaptureFrame : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};

// {814E42A9-F70F-4AD7-939B-FDDCC6EB880D}
inline constexpr GUID IID_IGraphicsCaptureSession = {
    0x814e42a9, 0xf70f, 0x4ad7, {0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb, 0x88, 0x0d}};
struct IGraphicsCaptureSession : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

// {2C39AE40-7D2E-5044-804E-8B6799D4CF9E}
inline constexpr GUID IID_IGraphicsCaptureSession2 = {
    0x2c39ae40, 0x7d2e, 0x5044, {0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4, 0xcf, 0x9e}};
struct IGraphicsCaptureSession2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};

// {F2CDD966-22AE-5EA1-9596-3A289344C3BE}
inline constexpr GUID IID_IGraphicsCaptureSession3 = {
    0xf2cdd966, 0x22ae, 0x5ea1, {0x95, 0x96, 0x3a, 0x28, 0x93, 0x44, 0xc3, 0xbe}};
struct IGraphicsCaptureSession3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;
};

// {2224A540-5974-49AA-B232-0882536F4CB5}
inline constexpr GUID IID_IGraphicsCaptureSessionStatics = {
    0x2224a540, 0x5974, 0x49aa, {0xb2, 0x32, 0x08, 0x82, 0x53, 0x6f, 0x4c, 0xb5}};
struct IGraphicsCaptureSessionStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* value) = 0;
};

// {24EB6D22-1975-422E-82E7-780DBD8DDF24}
inline constexpr GUID IID_IDirect3D11CaptureFramePool = {
    0x24eb6d22, 0x1975, 0x422e, {0x82, 0xe7, 0x78, 0x0d, 0xbd, 0x8d, 0xdf, 0x24}};
struct IDirect3D11CaptureFramePool : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format,
                                               INT32 buffers, SizeInt32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                           IGraphicsCaptureSession** session) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** queue) = 0;
};

// {589B103F-6BBC-5DF5-A991-02E28B3B66D5}
inline constexpr GUID IID_IDirect3D11CaptureFramePoolStatics2 = {
    0x589b103f, 0x6bbc, 0x5df5, {0xa9, 0x91, 0x02, 0xe2, 0x8b, 0x3b, 0x66, 0xd5}};
struct IDirect3D11CaptureFramePoolStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format,
                                                         INT32 buffers, SizeInt32 size,
                                                         IDirect3D11CaptureFramePool** pool) = 0;
};

// {30D5A829-7FA4-4026-83BB-D75BAE4EA99E}
inline constexpr GUID IID_IClosable = {
    0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};
struct IClosable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// {94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}
inline constexpr GUID IID_IAgile = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

inline constexpr wchar_t class_api_information[] = L"Windows.Foundation.Metadata.ApiInformation";
inline constexpr wchar_t class_capture_session[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";
inline constexpr wchar_t class_capture_item[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
inline constexpr wchar_t class_frame_pool[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";
inline constexpr wchar_t universal_contract[] = L"Windows.Foundation.UniversalApiContract";

// The activation factory of a runtime class; joins the process's multithreaded apartment first
// when the calling thread has not been set up for the runtime.
HRESULT factory(const wchar_t* class_name, const IID& iid, void** result);

template <class T>
Com<T> factory_as(const wchar_t* class_name, const IID& iid, HRESULT* hr = nullptr) {
    Com<T> result;
    const HRESULT status = factory(class_name, iid, result.put_void());
    if (hr != nullptr) *hr = status;
    return result;
}

// ApiInformation.IsApiContractPresent(contract, major); false with a failing HRESULT when asked
// through `hr`.
HRESULT api_contract_present(const wchar_t* contract, UINT16 major, bool& present);
HRESULT property_present(const wchar_t* type, const wchar_t* property, bool& present);
HRESULT capture_session_supported(bool& supported);

}  // namespace vidra::detail::wgc

#pragma GCC diagnostic pop

// In d3d11.dll; declared here because mingw lacks the interop header.
extern "C" HRESULT WINAPI CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* device, IInspectable** result);
