// The Windows capture engine over Windows.Graphics.Capture and Direct3D 11. A capture thread of
// its own sets up the device, the capture item, a free-threaded frame pool and the session, then
// runs a message loop until WM_QUIT; the pool's frame-arrived handler reads each frame back through
// one staging texture and sends it on the capturer's channel.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/out.hpp"
#include "engine.hpp"
#include "pixels.hpp"
#include "saturate.hpp"
#include "vidra/fatal.hpp"
#include "winrt_win32.hpp"

namespace vidra::detail {

namespace {

using namespace wgc;

enum class ItemKind { Monitor, Window };
// 0: the system default; 1: with; 2: without.
enum class Setting : int { Default = 0, With = 1, Without = 2 };

// The frame handler's state, created on the capture thread when the capture starts.
struct FrameHandlerState {
    CaptureArea crop;
    base::Sender<CaptureFrame> frames;
    LARGE_INTEGER start_counter{};
    SystemTime start_time;
    LARGE_INTEGER frequency{};
    std::mutex lock;
};

struct ArrivedFrame {
    ID3D11Texture2D* texture = nullptr;
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::optional<INT64> system_relative_time;  // 100 ns units; none when it cannot be read
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

}  // namespace

// Called on the capture layer's threads for every frame, under the handler's lock.
void on_frame_arrived(FrameHandlerState& state, const ArrivedFrame& frame);
// Called when the captured item closes.
void on_closed();

namespace {

struct LayerSettings {
    ItemKind kind = ItemKind::Monitor;
    RawHandle handle = 0;
    Setting cursor = Setting::Default;
    Setting border = Setting::Default;
    DirectXPixelFormat format = PixelFormatR8G8B8A8UIntNormalized;
    CaptureArea crop;
};

// Shared by the engine and its capture thread.
struct Layer {
    LayerSettings settings;
    base::Sender<CaptureFrame> frames;  // for the frame handler state
    std::atomic<bool> stop{false};
    std::atomic<bool> closed{false};  // the item closed on its own
    std::atomic<DWORD> thread_id{0};
    std::shared_ptr<FrameHandlerState> handler;
    std::promise<std::string> report;  // empty text: started
};

template <class Interface>
class EventHandler : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualGUID(iid, __uuidof(IUnknown)) || IsEqualGUID(iid, IID_IAgile) ||
            IsEqualGUID(iid, own_iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    explicit EventHandler(const IID& own_iid) : own_iid_(own_iid) {}
    virtual ~EventHandler() = default;

  private:
    IID own_iid_;
    std::atomic<ULONG> count_{1};
};

class FrameArrivedHandler final : public EventHandler<IFrameArrivedHandler> {
  public:
    FrameArrivedHandler(std::shared_ptr<FrameHandlerState> state, Com<IDirect3DDevice> device,
                        Com<ID3D11Device> d3d, Com<ID3D11DeviceContext> context, DirectXPixelFormat format,
                        SizeInt32 size)
        : EventHandler(IID_FrameArrivedHandler),
          state_(std::move(state)),
          device_(std::move(device)),
          d3d_(std::move(d3d)),
          context_(std::move(context)),
          format_(format),
          size_(size) {}

    HRESULT STDMETHODCALLTYPE Invoke(IDirect3D11CaptureFramePool* pool, IInspectable*) override {
        Com<IDirect3D11CaptureFrame> frame;
        if (pool == nullptr || FAILED(pool->TryGetNextFrame(frame.put())) || !frame) return S_OK;
        SizeInt32 content{};
        if (SUCCEEDED(frame->get_ContentSize(&content)) &&
            (content.Width != size_.Width || content.Height != size_.Height)) {
            pool->Recreate(device_.get(), format_, 2, content);
            size_ = content;
        }
        Com<IDirect3DSurface> surface;
        if (FAILED(frame->get_Surface(surface.put())) || !surface) return S_OK;
        auto access = surface.as<IDirect3DDxgiInterfaceAccess>(IID_IDirect3DDxgiInterfaceAccess);
        Com<ID3D11Texture2D> texture;
        if (!access || FAILED(access->GetInterface(__uuidof(ID3D11Texture2D), texture.put_void())) ||
            !texture)
            return S_OK;
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        ArrivedFrame arrived;
        arrived.texture = texture.get();
        arrived.width = desc.Width;
        arrived.height = desc.Height;
        arrived.format = desc.Format;
        TimeSpan time{};
        if (SUCCEEDED(frame->get_SystemRelativeTime(&time))) arrived.system_relative_time = time.Duration;
        arrived.device = d3d_.get();
        arrived.context = context_.get();
        {
            std::lock_guard lock(state_->lock);
            on_frame_arrived(*state_, arrived);
        }
        if (auto closable = frame.as<IClosable>(IID_IClosable)) closable->Close();
        return S_OK;
    }

  private:
    ~FrameArrivedHandler() override = default;

    std::shared_ptr<FrameHandlerState> state_;
    Com<IDirect3DDevice> device_;
    Com<ID3D11Device> d3d_;
    Com<ID3D11DeviceContext> context_;
    DirectXPixelFormat format_;
    SizeInt32 size_;
};

class ClosedHandler final : public EventHandler<IItemClosedHandler> {
  public:
    explicit ClosedHandler(std::shared_ptr<Layer> layer)
        : EventHandler(IID_ItemClosedHandler), layer_(std::move(layer)) {}

    HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem*, IInspectable*) override {
        layer_->stop = true;
        layer_->closed = true;
        on_closed();
        PostThreadMessageW(layer_->thread_id, WM_QUIT, 0, 0);
        return S_OK;
    }

  private:
    ~ClosedHandler() override = default;
    std::shared_ptr<Layer> layer_;
};

std::string failure(const char* what, HRESULT hr) {
    return fmt::format("{} (0x{:08X})", what, static_cast<std::uint32_t>(hr));
}

HRESULT create_d3d_device(Com<ID3D11Device>& device, Com<ID3D11DeviceContext>& context) {
    const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, nullptr, 0,
                                   D3D11_SDK_VERSION, device.put(), nullptr, context.put());
    if (FAILED(hr))
        hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION,
                               device.put(), nullptr, context.put());
    return hr;
}

// The capture thread: sets everything up, reports, and runs the message loop until WM_QUIT.
void run_capture_layer(const std::shared_ptr<Layer>& layer) {
    const LayerSettings& settings = layer->settings;
    const HRESULT init = RoInitialize(RO_INIT_MULTITHREADED);
    layer->thread_id = GetCurrentThreadId();

    auto handler = std::make_shared<FrameHandlerState>();
    handler->crop = settings.crop;
    handler->frames = layer->frames;
    QueryPerformanceCounter(&handler->start_counter);
    handler->start_time = std::chrono::system_clock::now();
    QueryPerformanceFrequency(&handler->frequency);

    Com<ID3D11Device> d3d;
    Com<ID3D11DeviceContext> context;
    Com<IDirect3DDevice> device;
    Com<IGraphicsCaptureItem> item;
    Com<IDirect3D11CaptureFramePool> pool;
    Com<IGraphicsCaptureSession> session;
    EventToken arrived_token{};
    EventToken closed_token{};
    bool arrived_added = false;
    bool closed_added = false;

    const std::string error = [&]() -> std::string {
        HRESULT hr = create_d3d_device(d3d, context);
        if (FAILED(hr)) return failure("Failed to create the Direct3D 11 device", hr);
        auto dxgi = d3d.as<IDXGIDevice>(__uuidof(IDXGIDevice));
        if (!dxgi) return "The Direct3D 11 device has no DXGI interface";
        Com<IInspectable> inspectable;
        hr = CreateDirect3D11DeviceFromDXGIDevice(dxgi.get(), inspectable.put());
        if (FAILED(hr)) return failure("Failed to wrap the Direct3D 11 device", hr);
        device = inspectable.as<IDirect3DDevice>(IID_IDirect3DDevice);
        if (!device) return "The wrapped device is no Direct3D device";

        auto interop =
            factory_as<IGraphicsCaptureItemInterop>(class_capture_item, IID_IGraphicsCaptureItemInterop, &hr);
        if (FAILED(hr)) return failure("No capture item factory", hr);
        hr = settings.kind == ItemKind::Monitor
                 ? interop->CreateForMonitor(reinterpret_cast<HMONITOR>(settings.handle),
                                             IID_IGraphicsCaptureItem, item.put_void())
                 : interop->CreateForWindow(reinterpret_cast<HWND>(settings.handle), IID_IGraphicsCaptureItem,
                                            item.put_void());
        if (FAILED(hr) || !item) return failure("Failed to create the capture item", hr);
        SizeInt32 size{};
        hr = item->get_Size(&size);
        if (FAILED(hr)) return failure("Failed to read the capture item's size", hr);

        auto statics = factory_as<IDirect3D11CaptureFramePoolStatics2>(
            class_frame_pool, IID_IDirect3D11CaptureFramePoolStatics2, &hr);
        if (FAILED(hr)) return failure("No frame pool factory", hr);
        hr = statics->CreateFreeThreaded(device.get(), settings.format, 2, size, pool.put());
        if (FAILED(hr) || !pool) return failure("Failed to create the frame pool", hr);
        hr = pool->CreateCaptureSession(item.get(), session.put());
        if (FAILED(hr) || !session) return failure("Failed to create the capture session", hr);

        if (settings.cursor != Setting::Default)
            if (auto session2 = session.as<IGraphicsCaptureSession2>(IID_IGraphicsCaptureSession2))
                session2->put_IsCursorCaptureEnabled(settings.cursor == Setting::With ? 1 : 0);
        if (settings.border != Setting::Default)
            if (auto session3 = session.as<IGraphicsCaptureSession3>(IID_IGraphicsCaptureSession3))
                session3->put_IsBorderRequired(settings.border == Setting::With ? 1 : 0);

        Com<IFrameArrivedHandler> on_arrived;
        *on_arrived.put() = new FrameArrivedHandler(handler, device, d3d, context, settings.format, size);
        hr = pool->add_FrameArrived(on_arrived.get(), &arrived_token);
        if (FAILED(hr)) return failure("Failed to register the frame handler", hr);
        arrived_added = true;
        Com<IItemClosedHandler> on_item_closed;
        *on_item_closed.put() = new ClosedHandler(layer);
        hr = item->add_Closed(on_item_closed.get(), &closed_token);
        if (FAILED(hr)) return failure("Failed to register the closed handler", hr);
        closed_added = true;

        hr = session->StartCapture();
        if (FAILED(hr)) return failure("Failed to start the capture session", hr);
        return {};
    }();

    if (error.empty()) {
        layer->handler = handler;
        layer->report.set_value({});
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        layer->report.set_value(error);
    }

    if (arrived_added) pool->remove_FrameArrived(arrived_token);
    if (closed_added) item->remove_Closed(closed_token);
    if (session)
        if (auto closable = session.as<IClosable>(IID_IClosable)) closable->Close();
    if (pool)
        if (auto closable = pool.as<IClosable>(IID_IClosable)) closable->Close();
    session.reset();
    pool.reset();
    item.reset();
    device.reset();
    context.reset();
    d3d.reset();
    if (SUCCEEDED(init)) RoUninitialize();
}

DWORD WINAPI capture_thread_main(void* parameter) {
    std::unique_ptr<std::shared_ptr<Layer>> layer(static_cast<std::shared_ptr<Layer>*>(parameter));
    try {
        run_capture_layer(*layer);
    } catch (const std::exception& e) {
        // A report not yet given is the start's failure; after it the loop is simply over.
        try {
            (*layer)->report.set_value(e.what());
        } catch (const std::future_error&) {
        }
    }
    return 0;
}

struct CaptureControl {
    HANDLE thread = nullptr;
    std::shared_ptr<Layer> layer;
};

class WindowsEngine final : public Engine {
  public:
    WindowsEngine(const CaptureOptions& options, base::Sender<CaptureFrame> frames) : frames_(frames) {
        const CaptureTarget target = options.target ? *options.target : primary_monitor();
        settings_.kind = target.kind == TargetKind::Window ? ItemKind::Window : ItemKind::Monitor;
        settings_.handle = target.raw_handle;
        settings_.format =
            options.output_type == 3 ? PixelFormatB8G8R8A8UIntNormalized : PixelFormatR8G8B8A8UIntNormalized;
        settings_.cursor = options.show_cursor ? Setting::With : Setting::Without;
        settings_.border = Setting::Default;
        bool property = false;
        bool contract = false;
        bool supported = false;
        if (SUCCEEDED(property_present(class_capture_session, L"IsBorderRequired", property)) && property &&
            SUCCEEDED(api_contract_present(universal_contract, 8, contract)) && contract &&
            SUCCEEDED(capture_session_supported(supported)) && supported)
            settings_.border = options.show_highlight ? Setting::With : Setting::Without;
        settings_.crop = capture_area(options);
    }

    ~WindowsEngine() override {
        if (control_) end(*control_);
    }

    void start() override {
        if (control_) {
            end(*control_);
            control_.reset();
        }
        auto layer = std::make_shared<Layer>();
        layer->settings = settings_;
        layer->frames = frames_;
        auto reported = layer->report.get_future();
        auto* parameter = new std::shared_ptr<Layer>(layer);
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 0, capture_thread_main, parameter, 0, &id);
        if (thread == nullptr) {
            delete parameter;
            throw FatalError("Failed to start the capture thread");
        }
        const std::string error = reported.get();
        if (!error.empty()) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            throw FatalError(error);
        }
        control_ = CaptureControl{thread, layer};
    }

    void stop() override {
        if (!control_) throw FatalError("Capture was not started");
        const CaptureControl control = *control_;
        control_.reset();
        end(control);
    }

    bool closed() const override { return control_ && control_->layer->closed; }

  private:
    static void end(const CaptureControl& control) {
        control.layer->stop = true;
        const DWORD id = GetThreadId(control.thread);
        while (PostThreadMessageW(id, WM_QUIT, 0, 0) == 0) {
            if (WaitForSingleObject(control.thread, 0) == WAIT_OBJECT_0) break;
            if (GetLastError() == ERROR_INVALID_THREAD_ID) {
                Sleep(1);  // no message queue yet
                continue;
            }
            CloseHandle(control.thread);
            return;
        }
        WaitForSingleObject(control.thread, INFINITE);
        CloseHandle(control.thread);
    }

    base::Sender<CaptureFrame> frames_;
    LayerSettings settings_;
    std::optional<CaptureControl> control_;
};

}  // namespace

void on_frame_arrived(FrameHandlerState& state, const ArrivedFrame& frame) {
    // SystemRelativeTime counts 100 ns on the performance counter's time base.
    double seconds = 0.0;
    if (frame.system_relative_time && state.frequency.QuadPart > 0)
        seconds =
            static_cast<double>(*frame.system_relative_time) * 1e-7 -
            static_cast<double>(state.start_counter.QuadPart) / static_cast<double>(state.frequency.QuadPart);
    if (!(seconds > 0.0)) seconds = 0.0;  // a frame from before the start is stamped with the start
    const SystemTime display_time = state.start_time + std::chrono::duration_cast<SystemTime::duration>(
                                                           std::chrono::duration<double>(seconds));

    const CaptureArea& crop = state.crop;
    const auto left = saturate<std::uint32_t>(crop.x);
    const auto right = saturate<std::uint32_t>(crop.x + crop.width);
    const auto top = saturate<std::uint32_t>(crop.y);
    const auto bottom = saturate<std::uint32_t>(crop.y + crop.height);
    // A box that is empty or reaches past the texture cannot be read: the frame is dropped.
    if (right <= left || bottom <= top || right > frame.width || bottom > frame.height) return;
    const UINT width = right - left;
    const UINT height = bottom - top;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = frame.format;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = 0;
    Com<ID3D11Texture2D> staging;
    if (FAILED(frame.device->CreateTexture2D(&desc, nullptr, staging.put())) || !staging) return;
    const D3D11_BOX box{left, top, 0, right, bottom, 1};
    frame.context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, frame.texture, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(frame.context->Map(staging.get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped))) return;

    const std::size_t row = std::size_t{width} * 4;
    Bytes data(row * height);
    pack_rows(static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch, row, height, data.data());
    frame.context->Unmap(staging.get(), 0);

    BGRAFrame out;
    out.display_time = display_time;
    out.width = saturate<std::int32_t>(crop.width);
    out.height = saturate<std::int32_t>(crop.height);
    out.data = std::move(data);
    // No receiver left: the frame is dropped.
    (void)state.frames.send(CaptureFrame(VideoFrame(std::move(out))));
}

void on_closed() {
    base::out::line("Closed");
}

base::Result<std::unique_ptr<Engine>, AudioError> make_engine(const CaptureOptions& options,
                                                              base::Sender<CaptureFrame> frames) {
    if (options.capture_audio)
        return base::make_unexpected(
            AudioError{AudioErrorKind::AudioStreamConfig, "audio capture is not available in this build"});
    return std::unique_ptr<Engine>(new WindowsEngine(options, std::move(frames)));
}

}  // namespace vidra::detail
